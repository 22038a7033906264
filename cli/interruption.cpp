#include "cli/interruption.h"

#include <algorithm>
#include <csignal>

#include "cli/exit_status.h"
#include "link/serial_port.h"

namespace zorit::cli {
namespace {

// The signal received, 0 while none came.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void MarkInterrupted(int signal) {
  interrupted = signal;
}

}  // namespace

void CatchInterruptions() {
  std::signal(SIGINT, MarkInterrupted);
  std::signal(SIGTERM, MarkInterrupted);
#ifdef SIGHUP
  // A closed terminal or a lost remote session: the run must still end
  // between two exchanges, with its records complete.
  std::signal(SIGHUP, MarkInterrupted);
#endif
}

bool Interrupted() {
  return interrupted != 0;
}

int InterruptionStatus() {
  switch (interrupted) {
    case SIGTERM:
      return kInterruptedBySigterm;
#ifdef SIGHUP
    case SIGHUP:
      return kInterruptedBySighup;
#endif
    default:
      return kInterruptedBySigint;
  }
}

void SleepUnlessInterrupted(std::chrono::milliseconds duration) {
  // Short slices: a signal does not cut a sleep short on every platform.
  constexpr std::chrono::milliseconds kSlice{50};
  const auto end = std::chrono::steady_clock::now() + duration;
  while (!Interrupted()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) return;
    SleepFully(std::min(left, kSlice));
  }
}

}  // namespace zorit::cli
