// Wall time of a measurement read on a pseudo-terminal, for a device that
// answers at once (a good exchange: the fixed 300 ms wait) and for one that
// stays silent (a failed exchange: the wait, then one more wait for the line
// to fall quiet), and what each costs beyond its waits.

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

struct Figures {
  std::vector<double> walls;
  std::vector<double> overheads;
};

// Runs kRounds reads against a device that answers with reply (nothing for
// a silent one); waits is how many reply waits the exchange is due to take.
Figures Measure(const char* label, zorit::testing::PtyPair& line, zorit::PortDescriptor port,
                const zorit::testing::Bytes& reply, int waits, int expectedStatus) {
  Figures figures;
  zorit::ReplyBuffer buffer{};
  for (int round = 0; round < kRounds; ++round) {
    auto device = zorit::testing::AnswerOnce(line, kRequestLength, reply);
    const auto start = Clock::now();
    const int status = zorit::ReadMeasBlock(port, buffer, 0);
    const Microseconds wall = Clock::now() - start;
    device.get();
    const double overhead = wall.count() - waits * Microseconds(zorit::kReplyWait).count();
    figures.walls.push_back(wall.count());
    figures.overheads.push_back(overhead);
    std::printf("%s %2d: status %d%s, wall %9.1f us, above its waits %7.1f us\n", label, round + 1,
                status, status == expectedStatus ? "" : " (unexpected)", wall.count(), overhead);
  }
  return figures;
}

void Summarise(const char* label, const Figures& figures) {
  std::printf(
      "%s: wall median %.1f ms, worst %.1f ms; above its waits median %.1f us, worst %.1f us\n",
      label, Median(figures.walls) / 1000.0, Worst(figures.walls) / 1000.0,
      Median(figures.overheads), Worst(figures.overheads));
}

}  // namespace

int main() {
  zorit::testing::PtyPair line;
  zorit::PortDescriptor port = zorit::kNoPort;
  if (zorit::OpenPort(port, line.PortPath()) != zorit::kPortOpen) {
    std::fprintf(stderr, "cannot open %s\n", line.PortPath().c_str());
    return 1;
  }
  const Figures good = Measure("good exchange  ", line, port, PromptReply(), 1, zorit::kReplyOk);
  const Figures failed = Measure("failed exchange", line, port, {}, 2, zorit::kReplyShort);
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
  Summarise("good exchange (one 300 ms wait)", good);
  Summarise("failed exchange (wait and quiet wait, 600 ms)", failed);
  std::printf("target: under 1000 us above the waits\n");
  std::printf("the wait alone, no port work: median %.1f us, worst %.1f us\n",
              Median(sleepOverheads), Worst(sleepOverheads));
  return 0;
}
