// How soon the simulated device answers each of the panel's four requests:
// the time from the last request byte written to the last reply byte read on
// the terminal end. A real detector answers within a few milliseconds, and
// the simulator must too, or the panel's fixed wait would hide slowness that
// a real line would show. Exits 1 when the 99th percentile of any request
// exceeds the limit; the single slowest answer is shown but depends on how
// busy the machine is. Run it on an otherwise idle machine: on two cores
// shared with compilers the scheduler alone delays the slowest percent by
// some 10 ms, while the median stays below a tenth of a millisecond.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/pty_slave.h"
#include "sim/rtu_slave.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;
using zorit::sim::Frame;

constexpr int kRounds = 200;
constexpr Milliseconds kLimit{5.0};
constexpr std::chrono::milliseconds kGiveUp{1000};

struct Request {
  const char* name;
  Frame frame;
  std::size_t replyLength;
};

Frame WithCrc(Frame frame) {
  zorit::sim::AppendCrc(frame);
  return frame;
}

std::vector<Request> PanelRequests() {
  Frame block = {0x01, 0x10, 0x00, 0x20, 0x00, 0x1A, 0x34};
  block.resize(block.size() + 52, 0x00);
  return {
      {"read measurements", WithCrc({0x01, 0x04, 0x00, 0x00, 0x00, 0x0E}), 33},
      {"read parameters", WithCrc({0x01, 0x03, 0x00, 0x20, 0x00, 0x1A}), 57},
      {"write parameters", WithCrc(block), 8},
      {"calibration command", WithCrc({0x01, 0x10, 0x00, 0x30, 0x00, 0x01, 0x02, 0x00, 0x00}), 8},
  };
}

int OpenRaw(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return fd;
  }
  termios settings{};
  tcgetattr(fd, &settings);
  cfmakeraw(&settings);
  tcsetattr(fd, TCSANOW, &settings);
  return fd;
}

// The time until the whole reply is in, or nothing when it never came.
std::optional<Milliseconds> Exchange(int fd, const Request& request) {
  if (write(fd, request.frame.data(), request.frame.size()) !=
      static_cast<ssize_t>(request.frame.size())) {
    return std::nullopt;
  }
  const auto start = Clock::now();
  std::size_t got = 0;
  std::vector<std::uint8_t> buffer(256);
  while (got < request.replyLength) {
    pollfd in{fd, POLLIN, 0};
    if (poll(&in, 1, static_cast<int>(kGiveUp.count())) <= 0) {
      return std::nullopt;
    }
    const ssize_t n = read(fd, buffer.data() + got, buffer.size() - got);
    if (n <= 0) {
      return std::nullopt;
    }
    got += static_cast<std::size_t>(n);
  }
  return Clock::now() - start;
}

}  // namespace

int main() {
  zorit::sim::PtySlave slave;
  const int fd = OpenRaw(slave.PortPath());
  if (fd < 0) {
    std::fprintf(stderr, "cannot open %s\n", slave.PortPath().c_str());
    return 1;
  }
  bool withinLimit = true;
  std::printf("%-22s %10s %10s %10s\n", "request", "median ms", "p99 ms", "max ms");
  for (const Request& request : PanelRequests()) {
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
      const auto time = Exchange(fd, request);
      if (!time) {
        std::fprintf(stderr, "%s: no complete reply\n", request.name);
        close(fd);
        return 1;
      }
      times.push_back(time->count());
    }
    std::sort(times.begin(), times.end());
    const double p99 = times[times.size() * 99 / 100];
    std::printf("%-22s %10.3f %10.3f %10.3f\n", request.name, times[times.size() / 2], p99,
                times.back());
    withinLimit = withinLimit && p99 <= kLimit.count();
  }
  close(fd);
  std::printf("99th percentile limit %.1f ms: %s\n", kLimit.count(),
              withinLimit ? "met" : "EXCEEDED");
  return withinLimit ? 0 : 1;
}
