// Placeholder: the handlers of this page are being written.
#include "app/Unit1.h"

void TForm1::ButtonCalZeroClick(QObject*) {}
void TForm1::ButtonCalValueClick(QObject*) {}
void TForm1::ButtonCalValue2Click(QObject*) {}
void TForm1::ButtonCalZero2Click(QObject*) {}
void TForm1::ButtonCalValue21Click(QObject*) {}
void TForm1::ButtonCalValue22Click(QObject*) {}
