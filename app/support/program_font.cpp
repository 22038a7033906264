#include "app/support/program_font.h"

#include <QApplication>
#include <QFont>

namespace zorit::ui {

QFont ProgramFont() {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif")});
  font.setPointSize(8);
  font.setBold(false);
  // Hinted by the face's own instructions, as Windows draws a dialog's
  // text: crisp at 8 points, and FreeType is spared the analysis of every
  // face its light autohinting makes first.
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

void UseProgramFont() {
  QApplication::setFont(ProgramFont());
}

}  // namespace zorit::ui
