#pragma once
// Places a device's bytes at an exact point of the panel's waits, whatever
// the machine's load. The link waits by sleeping; this stands in front of
// the C library's nanosleep and counts how long the calling thread has
// asked to sleep since a cue was set, and gives the link that count as its
// clock on the thread, so the link's deadlines fall at points of the asked
// sleep too. When that sum reaches the cue's time
// the cue's action runs on that thread, inside the sleep, and the sleep then
// goes on for the rest of its time. Threads without cues sleep as ever.
//
// A cue's action typically sends bytes from the device end and waits until
// the port counts them, so "a reply at 250 ms of the wait" holds even when
// the device's thread or the kernel is slow.

#include <chrono>
#include <functional>

namespace zorit::testing {

// Cues for the calling thread, counted from the moment of construction;
// any cue that has not run is dropped when the object goes.
class SleepCues {
 public:
  SleepCues();
  ~SleepCues();
  SleepCues(const SleepCues&) = delete;
  SleepCues& operator=(const SleepCues&) = delete;

  // Runs action once the thread's sleeps since construction add up to at.
  void At(std::chrono::milliseconds at, std::function<void()> action);
  // How many of the cues have run.
  int Ran() const;
  // The thread's sleeps since construction, added up.
  std::chrono::nanoseconds Slept() const;
  // Moves the thread's clock on without a sleep, as when a loaded machine
  // runs the thread that much late.
  void Stall(std::chrono::milliseconds late);
};

}  // namespace zorit::testing
