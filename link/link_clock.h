#pragma once
// The clock the link and the session measure their deadlines by: the steady
// clock, on every platform, so a reply wait lasts its time on the wall
// however long each of its sleeps takes under load. A test that must place
// a device's bytes at an exact point of a wait puts a clock of its own in
// front of it, for its own thread only.

#include <chrono>

namespace zorit {

using LinkTime = std::chrono::steady_clock::time_point;

// Now, by this thread's clock.
LinkTime LinkNow();

// For tests: the calling thread's clock from now on; nullptr gives it back
// the steady clock.
using LinkClock = LinkTime (*)();
void SetThreadLinkClock(LinkClock clock);

}  // namespace zorit
