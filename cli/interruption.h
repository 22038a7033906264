#pragma once
// Ctrl+C (and a polite SIGTERM, or SIGHUP from a closed terminal) end a long
// command between two exchanges, so the port is always closed properly and a
// recording ends on a whole line.

#include <chrono>

namespace zorit::cli {

// From now on SIGINT, SIGTERM and SIGHUP only mark the program as interrupted.
void CatchInterruptions();

bool Interrupted();

// The exit status of a command interrupted: 128 + the signal received
// (kInterruptedBySigint, kInterruptedBySigterm or kInterruptedBySighup).
int InterruptionStatus();

// Sleeps the duration, or less when an interruption comes first.
void SleepUnlessInterrupted(std::chrono::milliseconds duration);

}  // namespace zorit::cli
