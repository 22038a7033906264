/*
 * Stores the text first, because adjustSize measures what the label holds.
 */
#include "app/widgets/auto_size_label.h"

namespace zorit::ui {

AutoSizeLabel::AutoSizeLabel(QWidget* parent) : QLabel(parent) {}

void AutoSizeLabel::setText(const QString& text) {
  QLabel::setText(text);
  adjustSize();
}

}  // namespace zorit::ui
