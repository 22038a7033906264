#pragma once
// The shared device session as the commands use it: opened on the port or
// the command fails with exit status 3, every exchange traced when asked, and
// a failed job turned into a failure that carries exit status 1.

#include <memory>
#include <ostream>
#include <string>

#include "cli/exit_status.h"
#include "session/device_session.h"

namespace zorit::cli {

// Opens the port at path. Throws CommandFailure(kPortFailed) with the reason
// when it cannot. trace, when given, gets one line per exchange. The port's
// stable name, for a reopen, is looked for in stableFolder (empty: the
// system's folder).
std::unique_ptr<DeviceSession> OpenDevice(const std::string& path, std::ostream* trace,
                                          const std::string& stableFolder = {});

// The outcome of a job that must succeed; throws CommandFailure(kDeviceFailed)
// with what failed and why otherwise.
template <class Outcome>
const Outcome& Required(const Outcome& outcome) {
  if (!outcome.Ok()) throw CommandFailure(kDeviceFailed, outcome.failure);
  return outcome;
}

}  // namespace zorit::cli
