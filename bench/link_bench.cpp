// Wall time of a measurement read on a pseudo-terminal, for a device that
// answers at once (a good exchange: it ends as soon as the complete reply is
// in) and for one that stays silent (a failed exchange: the whole reply
// wait, then the quiet wait for the line to fall quiet). The reply wait
// looks at the input queue once a millisecond and counts the 300 ms as the
// sleeps it asked for, so on the wall clock it runs longer by what the
// machine adds to each 1 ms sleep; the bench times those sleeps alone too,
// to tell that from the exchange's own work.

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
// a silent one); waits is the time the exchange is due to spend waiting by
// its own count (none for a good one, the reply wait and the quiet wait for
// a failed one).
Figures Measure(const char* label, zorit::testing::PtyPair& line, zorit::PortDescriptor port,
                const zorit::testing::Bytes& reply, Microseconds waits, int expectedStatus) {
  Figures figures;
  zorit::ReplyBuffer buffer{};
  for (int round = 0; round < kRounds; ++round) {
    auto device = zorit::testing::AnswerOnce(line, kRequestLength, reply);
    const auto start = Clock::now();
    const int status = zorit::ReadMeasBlock(port, buffer, 0);
    const Microseconds wall = Clock::now() - start;
    device.get();
    const double overhead = (wall - waits).count();
    figures.walls.push_back(wall.count());
    figures.overheads.push_back(overhead);
    std::printf("%s %2d: status %d%s, wall %9.1f us, beyond its waits %7.1f us\n", label, round + 1,
                status, status == expectedStatus ? "" : " (unexpected)", wall.count(), overhead);
  }
  return figures;
}

// The figures beyond the waits only for an exchange that waits by its count.
void Summarise(const char* label, const Figures& figures, bool waited) {
  std::printf("%s: wall median %.1f ms, worst %.1f ms", label, Median(figures.walls) / 1000.0,
              Worst(figures.walls) / 1000.0);
  if (waited) {
    std::printf("; beyond its waits median %.1f us, worst %.1f us", Median(figures.overheads),
                Worst(figures.overheads));
  }
  std::printf("\n");
}

// The same sleeps with no port work around them: what the machine's
// scheduler alone adds, to tell a busy machine from a slow transaction.
std::vector<double> SleepOverheads(std::chrono::milliseconds step, int steps) {
  std::vector<double> overheads;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    for (int done = 0; done < steps; ++done) {
      zorit::SleepFully(step);
    }
    const Microseconds wall = Clock::now() - start;
    overheads.push_back((wall - Microseconds(step * steps)).count());
  }
  return overheads;
}

}  // namespace

int main() {
  zorit::testing::PtyPair line;
  zorit::PortDescriptor port = zorit::kNoPort;
  if (zorit::OpenPort(port, line.PortPath()) != zorit::kPortOpen) {
    std::fprintf(stderr, "cannot open %s\n", line.PortPath().c_str());
    return 1;
  }
  const Microseconds replyWait = zorit::kReplyWait;
  const Figures good =
      Measure("good exchange  ", line, port, PromptReply(), Microseconds(0), zorit::kReplyOk);
  const Figures failed =
      Measure("failed exchange", line, port, {}, 2 * replyWait, zorit::kReplyShort);
  zorit::ClosePort(port);

  const int steps = static_cast<int>(zorit::kReplyWait / std::chrono::milliseconds(1));
  const std::vector<double> stepped = SleepOverheads(std::chrono::milliseconds(1), steps);
  const std::vector<double> whole = SleepOverheads(zorit::kReplyWait, 1);
  Summarise("good exchange (ends when its reply is in)", good, false);
  Summarise("failed exchange (reply wait and quiet wait, 600 ms by their count)", failed, true);
  std::printf(
      "the sleeps alone, no port work: %d sleeps of 1 ms (the reply wait's steps) median +%.1f us, "
      "worst +%.1f us; one of 300 ms (the quiet wait) median +%.1f us, worst +%.1f us\n",
      steps, Median(stepped), Worst(stepped), Median(whole), Worst(whole));
  return 0;
}
