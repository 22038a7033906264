#pragma once
// Every window of the program shows its texts in the main window's font,
// "MS Sans Serif" at 8 points as the classic layout gives it, fully
// hinted: the extra windows and Qt's own dialogs look like the main window,
// and start-up loads one family of faces, not the system's default family
// beside the family the main window asks for (a third face and its
// fallback search cost more time than any widget of the window).

class QFont;

namespace zorit::ui {

// The font of the main window's layout.
QFont ProgramFont();

// Makes it the application's font; before the first widget is made, so no
// widget lays out its text in the system's default font first.
void UseProgramFont();

}  // namespace zorit::ui
