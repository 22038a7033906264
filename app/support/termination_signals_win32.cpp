#include "app/support/termination_signals.h"

namespace zorit::ui {

// Windows ends a session with window messages, not signals, and closes the
// port of an ended process itself: there is nothing to take over here.
CloseOnTerminationSignals::CloseOnTerminationSignals(QWidget& window) : window_(window) {}

CloseOnTerminationSignals::~CloseOnTerminationSignals() = default;

void CloseOnTerminationSignals::TakeUpSignal() {}

}  // namespace zorit::ui
