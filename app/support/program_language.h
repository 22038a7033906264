#pragma once
// The panel speaks Russian. Its own captions and messages are Russian in
// every locale, so Qt's own texts (the file dialogs, the standard buttons of
// a message box) are made Russian too, whatever the system's language: a
// technician on an English-language system would otherwise get a Russian
// window with English dialogs. Only the decimal separator follows the
// system's regional settings.

#include <QString>

class QCoreApplication;

namespace zorit::ui {

// The program's name in the title of its message boxes and after the title
// of its extra windows. The main window's own caption ends with it, so the
// caption stays exactly as laid out.
inline const QString kProgramName = QStringLiteral("Зорит 2V");

// Installs Qt's Russian translations (Debian's qt6-translations-l10n, from
// Qt's own translations folder) and names the program. Without the
// translations installed, Qt's texts stay English and a warning says why;
// false then.
bool SpeakRussian(QCoreApplication& application);

}  // namespace zorit::ui
