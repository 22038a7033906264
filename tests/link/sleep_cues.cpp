#include "tests/link/sleep_cues.h"

#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "link/link_clock.h"

namespace zorit::testing {
namespace {

using std::chrono::nanoseconds;

struct Cue {
  nanoseconds at;
  std::function<void()> action;
};

// Per thread: the cues still to run, earliest first, and the sleep so far.
struct ThreadCues {
  bool active = false;
  zorit::LinkTime start{};
  nanoseconds stalled{0};
  std::vector<Cue> pending;
  nanoseconds slept{0};
  int ran = 0;
};

thread_local ThreadCues cues;

using NanosleepFunction = int (*)(const timespec*, timespec*);

NanosleepFunction LibraryNanosleep() {
  static const auto function = reinterpret_cast<NanosleepFunction>(dlsym(RTLD_NEXT, "nanosleep"));
  return function;
}

timespec ToTimespec(nanoseconds duration) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  return {static_cast<time_t>(seconds.count()), static_cast<long>((duration - seconds).count())};
}

nanoseconds FromTimespec(const timespec& time) {
  return std::chrono::seconds(time.tv_sec) + nanoseconds(time.tv_nsec);
}

// Sleeps the whole duration on the real clock; cues count asked time, not
// time that signals cut short.
void SleepWhole(nanoseconds duration) {
  timespec left = ToTimespec(duration);
  while (LibraryNanosleep()(&left, &left) != 0 && errno == EINTR) {
  }
}

// The link's clock for a thread with cues: the time it has asked to sleep,
// so a deadline falls at the same point of the asked sleep as every cue.
LinkTime AskedSleepClock() {
  return cues.start + std::chrono::duration_cast<LinkTime::duration>(cues.slept + cues.stalled);
}

}  // namespace

SleepCues::SleepCues() {
  cues = ThreadCues{};
  cues.active = true;
  cues.start = std::chrono::steady_clock::now();
  SetThreadLinkClock(&AskedSleepClock);
}

SleepCues::~SleepCues() {
  SetThreadLinkClock(nullptr);
  cues = ThreadCues{};
}

void SleepCues::At(std::chrono::milliseconds at, std::function<void()> action) {
  const auto later = std::ranges::upper_bound(cues.pending, nanoseconds(at), {}, &Cue::at);
  cues.pending.insert(later, Cue{at, std::move(action)});
}

int SleepCues::Ran() const {
  return cues.ran;
}

std::chrono::nanoseconds SleepCues::Slept() const {
  return cues.slept;
}

void SleepCues::Stall(std::chrono::milliseconds late) {
  cues.stalled += late;
}

}  // namespace zorit::testing

extern "C" int nanosleep(const timespec* asked, timespec* remaining) {
  using zorit::testing::cues;
  if (!cues.active || asked == nullptr) {
    return zorit::testing::LibraryNanosleep()(asked, remaining);
  }
  const auto end = cues.slept + zorit::testing::FromTimespec(*asked);
  while (!cues.pending.empty() && cues.pending.front().at <= end) {
    zorit::testing::Cue cue = std::move(cues.pending.front());
    cues.pending.erase(cues.pending.begin());
    if (cue.at > cues.slept) {
      zorit::testing::SleepWhole(cue.at - cues.slept);
      cues.slept = cue.at;
    }
    // The action's own waits are real ones and count for nothing.
    cues.active = false;
    cue.action();
    cues.active = true;
    ++cues.ran;
  }
  if (end > cues.slept) zorit::testing::SleepWhole(end - cues.slept);
  cues.slept = end;
  return 0;
}
