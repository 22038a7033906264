// Placeholder: the handlers of this page are being written.
#include "app/Unit1.h"

void TForm1::ButtonReadClick(QObject*) {}
void TForm1::ButtonWriteClick(QObject*) {}
void TForm1::Button3Click(QObject*) {}
void TForm1::Button2Click(QObject*) {}
