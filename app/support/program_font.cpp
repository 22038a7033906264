#include "app/support/program_font.h"

#include <QApplication>
#include <QFont>

namespace zorit::ui {

QFont ProgramFont() {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif")});
  font.setPointSize(8);
  font.setBold(false);
  return font;
}

void UseProgramFont() {
  QApplication::setFont(ProgramFont());
}

}  // namespace zorit::ui
