// Wall time of a measurement read against a device that answers at once on a
// pseudo-terminal, and what it costs beyond the fixed reply wait.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "link/modbus_rtu.h"
#include "tests/link/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;
using Microseconds = std::chrono::duration<double, std::micro>;

constexpr int kRounds = 10;
constexpr std::size_t kRequestLength = 8;

zorit::testing::Bytes PromptReply() {
  return zorit::testing::ReadReply(0x01, 0x04, zorit::testing::Bytes(28, 0x42));
}

double Median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

double Worst(const std::vector<double>& values) {
  return std::ranges::max(values);
}

}  // namespace

int main() {
  zorit::testing::PtyPair line;
  zorit::PortDescriptor port = zorit::kNoPort;
  if (zorit::OpenPort(port, line.PortPath()) != zorit::kPortOpen) {
    std::fprintf(stderr, "cannot open %s\n", line.PortPath().c_str());
    return 1;
  }
  std::vector<double> overheads;
  zorit::ReplyBuffer reply{};
  for (int round = 0; round < kRounds; ++round) {
    auto device = zorit::testing::AnswerOnce(line, kRequestLength, PromptReply());
    const auto start = Clock::now();
    const int status = zorit::ReadMeasBlock(port, reply, 0);
    const Microseconds wall = Clock::now() - start;
    device.get();
    const double overhead = wall.count() - Microseconds(zorit::kReplyWait).count();
    overheads.push_back(overhead);
    std::printf("transaction %2d: status %d, wall %9.1f us, above the wait %7.1f us\n", round + 1,
                status, wall.count(), overhead);
  }
  zorit::ClosePort(port);

  // The same wait with no port work around it: what the machine's scheduler
  // alone adds, to tell a busy machine from a slow transaction.
  std::vector<double> sleepOverheads;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    zorit::SleepFully(zorit::kReplyWait);
    const Microseconds wall = Clock::now() - start;
    sleepOverheads.push_back(wall.count() - Microseconds(zorit::kReplyWait).count());
  }
  std::printf("above the %lld ms wait: median %.1f us, worst %.1f us (target under 1000 us)\n",
              static_cast<long long>(zorit::kReplyWait.count()), Median(overheads),
              Worst(overheads));
  std::printf("the wait alone, no port work: median %.1f us, worst %.1f us\n",
              Median(sleepOverheads), Worst(sleepOverheads));
  return 0;
}
