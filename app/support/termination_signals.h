#pragma once
// A logout or a service manager ends the panel with SIGTERM or SIGHUP. Left
// to the default action the process dies with the port open, and while any
// other program keeps the terminal open the kernel's exclusive mode stays on
// it, refusing every later open by a user other than root until the adapter
// is plugged again. So these signals close the window instead: its disconnect
// steps run and the port is released as after a close by the user.

#include <QObject>

class QSocketNotifier;
class QWidget;

namespace zorit::ui {

class CloseOnTerminationSignals : public QObject {
  Q_OBJECT
 public:
  // Closes window on SIGTERM or SIGHUP from now on, once the event loop
  // takes the signal up; the handlers in place before come back on
  // destruction. One at a time.
  explicit CloseOnTerminationSignals(QWidget& window);
  ~CloseOnTerminationSignals() override;
  CloseOnTerminationSignals(const CloseOnTerminationSignals&) = delete;
  CloseOnTerminationSignals& operator=(const CloseOnTerminationSignals&) = delete;

 private:
  void TakeUpSignal();

  QWidget& window_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace zorit::ui
