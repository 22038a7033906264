#pragma once
// What zorit's exit status tells a script, and the failure that carries one
// out of a command together with its reason.

#include <stdexcept>
#include <string>

namespace zorit::cli {

enum ExitStatus : int {
  kDone = 0,
  kDeviceFailed = 1,  // the device did not answer, or answered wrongly
  kOutputFailed = 1,  // standard output or the recording could not be written
  kOverdue = 1,       // records --due: a channel is overdue for calibration
  kBadInput = 2,      // bad usage or a bad file: nothing was sent
  kPortFailed = 3,    // the port could not be opened
};

// The 128 + signal of the shells, whatever the command was doing: 130 for
// SIGINT (Ctrl+C), 143 for SIGTERM, 129 for SIGHUP. See InterruptionStatus().
inline constexpr int kInterruptedBySigint = 130;
inline constexpr int kInterruptedBySigterm = 143;
inline constexpr int kInterruptedBySighup = 129;

class CommandFailure : public std::runtime_error {
 public:
  CommandFailure(int status, const std::string& reason)
      : std::runtime_error(reason), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

}  // namespace zorit::cli
