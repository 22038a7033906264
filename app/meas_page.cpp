// Placeholder: the handlers of this page are being written.
#include "app/Unit1.h"

void TForm1::CheckBoxReadMeasClick(QObject*) {}
void TForm1::ButtonGetMeasClick(QObject*) {}
void TForm1::TimerGetMeasTimer(QObject*) {}
