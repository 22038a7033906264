/*
 * Tells the time by the calling thread's own clock if set, else by the steady clock.
 */
#include "link/link_clock.h"

namespace zorit {
namespace {

thread_local LinkClock threadClock = nullptr;

}  // namespace

LinkTime LinkNow() {
  return threadClock != nullptr ? threadClock() : std::chrono::steady_clock::now();
}

void SetThreadLinkClock(LinkClock clock) {
  threadClock = clock;
}

}  // namespace zorit
