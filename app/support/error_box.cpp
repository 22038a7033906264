/*
 * Sends each message to the one reporter the whole process shares, or to a modal box while that
 * reporter is empty.
 */
#include "app/support/error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <utility>

namespace zorit::ui {
namespace {

// Made on the first call, so it exists however early a reporter is set.
ErrorReporter& CurrentReporter() {
  static ErrorReporter reporter;
  return reporter;
}

}  // namespace

void ShowError(const QString& message) {
  if (const ErrorReporter& reporter = CurrentReporter()) {
    reporter(message);
    return;
  }
  QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                        message);
}

ErrorReporter SetErrorReporter(ErrorReporter reporter) {
  return std::exchange(CurrentReporter(), std::move(reporter));
}

}  // namespace zorit::ui
