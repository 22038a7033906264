#pragma once
// Polling a channel until its concentration is steady by the trend's rule,
// for a calibration: before the command, and with --record after it too.

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "calibration_checks/calibration_checks.h"
#include "device/steadiness.h"
#include "session/device_session.h"

namespace zorit::cli {

struct SteadyWait {
  SteadinessRule rule;
  std::chrono::milliseconds interval{1000};          // between polls
  std::optional<std::chrono::milliseconds> timeout;  // nothing: until steady or interrupted
};

struct SteadyWaitOutcome {
  SteadinessCheck check;  // of the last poll; passed once steady
  MeasReading lastPoll;   // the newest poll, answered or not
  bool interrupted = false;
};

// Polls until the reading is steady, the time-out passes or an
// interruption comes, showing the reading and its drift on a terminal.
SteadyWaitOutcome WaitForSteadyReading(DeviceSession& device, int channel, const SteadyWait& wait,
                                       char decimalSeparator, std::ostream& err);

// "12.3 s", as the command line gives a duration back.
std::string SecondsText(std::chrono::milliseconds duration);

}  // namespace zorit::cli
