#pragma once
// The standard error box and the guard that every event handler runs inside,
// so no exception ever crosses Qt's event loop.

#include <QString>
#include <exception>
#include <functional>

namespace zorit::ui {

using ErrorReporter = std::function<void(const QString& message)>;

// Shows message in a critical message box, or hands it to the reporter that
// replaced the box.
void ShowError(const QString& message);

// Replaces the message box (tests record the messages instead); an empty
// reporter brings the box back. Returns the one it replaced.
ErrorReporter SetErrorReporter(ErrorReporter reporter);

// Runs a handler; an exception that escapes it is shown in the error box and
// the event loop goes on with the handler's remaining steps not done.
template <class Handler>
void Guarded(Handler&& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowError(QString::fromUtf8(error.what()));
  } catch (...) {
    ShowError(QString());
  }
}

}  // namespace zorit::ui
