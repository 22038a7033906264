#pragma once
// Every event handler of the panel runs inside the guard (see error_box.h):
// an exception out of it shows its message and never reaches Qt's loop.

#include <QObject>

#include "app/support/error_box.h"

namespace zorit::ui {

// Runs handler on the signal, inside the guard, whatever arguments the
// signal carries.
template <class Sender, class Signal, class Handler>
void OnSignal(Sender* sender, Signal signal, QObject* context, Handler handler) {
  QObject::connect(sender, signal, context, [handler] { Guarded(handler); });
}

}  // namespace zorit::ui
