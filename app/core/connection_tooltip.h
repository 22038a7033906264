#pragma once
// The tooltip of the connection label: why the connection is in its state
// (a connect that failed, a lost line) and whether polls are being
// recorded. Each part is kept while the other changes, so a reconnect never
// hides a recording that goes on.

#include <QString>

class QLabel;

namespace zorit::ui {

class ConnectionTooltip {
 public:
  explicit ConnectionTooltip(QLabel& label);

  // Why the label says what it says; empty when there is nothing to tell.
  void SetReason(const QString& reason);
  // The file polls are recorded into; empty when no recording runs.
  void SetRecording(const QString& path);

 private:
  void Show();

  QLabel& label_;
  QString reason_;
  QString recording_;
};

}  // namespace zorit::ui
