/*
 * Two texts are held apart, and a change to either rebuilds the whole tooltip from both, the
 * reason on the first line; with both empty it is set empty, which Qt shows as none.
 */
#include "app/core/connection_tooltip.h"

#include <QLabel>
#include <QStringList>

namespace zorit::ui {

ConnectionTooltip::ConnectionTooltip(QLabel& label) : label_(label) {}

void ConnectionTooltip::SetReason(const QString& reason) {
  reason_ = reason;
  Show();
}

void ConnectionTooltip::SetRecording(const QString& path) {
  recording_ = path;
  Show();
}

void ConnectionTooltip::Show() {
  QStringList lines;
  if (!reason_.isEmpty()) lines << reason_;
  if (!recording_.isEmpty()) {
    lines << QStringLiteral("Идёт запись измерений в файл %1").arg(recording_);
  }
  label_.setToolTip(lines.join(QLatin1Char('\n')));
}

}  // namespace zorit::ui
