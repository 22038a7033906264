// zorit read beside mbpoll reading the same 26 holding registers of the same
// simulated device: both started as processes, interleaved in one run (the
// order swapped every round, so neither always follows the other), each
// timed from its start to its end with its output read. Target: zorit's
// median wall time at most 0.8 of mbpoll's.
//
// usage: zorit_mbpoll_bench [RUNS]   (of each program, default 50)

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/sim/child_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;
using zorit::sim::testing::RunningChild;

constexpr double kTargetRatio = 0.8;

struct Run {
  double wallMs = 0;
  double cpuMs = 0;
  int exitCode = -1;
  std::string out;
};

// Starts argv[0] (looked up on PATH) with its standard output on a pipe and
// its standard error thrown away, reads the output to its end and waits for
// the program to end.
Run Time(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  std::array<int, 2> out{};
  if (pipe2(out.data(), O_CLOEXEC) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  Run run;
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  std::array<char, 4096> chunk{};
  for (;;) {
    const ssize_t got = read(out[0], chunk.data(), chunk.size());
    if (got > 0) {
      run.out.append(chunk.data(), static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.wallMs = Milliseconds(Clock::now() - start).count();
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

double Percentile(std::vector<double> values, double fraction) {
  std::ranges::sort(values);
  const auto rank =
      static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

struct Series {
  const char* name;
  std::vector<std::string> argv;
  // A text the output holds when the registers were read.
  std::string expected;
  std::vector<double> walls;
  std::vector<double> cpus;
};

void RunOnce(Series& series, bool keep) {
  const Run run = Time(series.argv);
  if (run.exitCode != 0 || run.out.find(series.expected) == std::string::npos) {
    std::fprintf(stderr, "%s failed (exit %d):\n%s\n", series.name, run.exitCode, run.out.c_str());
    std::exit(1);
  }
  if (keep) {
    series.walls.push_back(run.wallMs);
    series.cpus.push_back(run.cpuMs);
  }
}

void Report(const Series& series) {
  std::printf("%-7s wall median %6.2f ms, p90 %6.2f ms, min %6.2f ms; processor median %5.2f ms\n",
              series.name, Percentile(series.walls, 0.5), Percentile(series.walls, 0.9),
              std::ranges::min(series.walls), Percentile(series.cpus, 0.5));
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  RunningChild device({ZORIT_SIM_PROGRAM});
  const auto first = device.ReadLine(std::chrono::seconds(10));
  const std::string prefix = "Port: ";
  if (!first || !first->starts_with(prefix)) {
    std::fprintf(stderr, "the simulated device printed no port\n");
    return 1;
  }
  const std::string port = first->substr(prefix.size());
  std::printf("port %s, load average before: %s\n", port.c_str(), LoadAverage().c_str());

  Series zorit{"zorit", {ZORIT_PROGRAM, "-p", port, "read", "-c", "1"}, "Название\tCH4", {}, {}};
  // Holding registers (-t 4), 26 of them from reference 1, which mbpoll
  // numbers from 1: registers 0 to 25, channel 1's block; one poll (-1);
  // RTU at 115200 8N1.
  Series mbpoll{"mbpoll",
                {"mbpoll", "-m", "rtu", "-a", "1",  "-b", "115200", "-P", "none", "-d", "8",
                 "-s",     "1",  "-t",  "4",  "-r", "1",  "-c",     "26", "-1",   port},
                "[26]: \t1610",
                {},
                {}};

  // One of each first, so both programs and their libraries are in the
  // page cache.
  RunOnce(zorit, false);
  RunOnce(mbpoll, false);
  for (int round = 0; round < runs; ++round) {
    if (round % 2 == 0) {
      RunOnce(zorit, true);
      RunOnce(mbpoll, true);
    } else {
      RunOnce(mbpoll, true);
      RunOnce(zorit, true);
    }
  }
  std::printf("%d runs each, interleaved; load average after: %s\n", runs, LoadAverage().c_str());
  Report(zorit);
  Report(mbpoll);
  const double medianRatio = Percentile(zorit.walls, 0.5) / Percentile(mbpoll.walls, 0.5);
  const double p90Ratio = Percentile(zorit.walls, 0.9) / Percentile(mbpoll.walls, 0.9);
  std::printf("zorit/mbpoll: median %.2f, p90 %.2f  (target at most %.1f: %s)\n", medianRatio,
              p90Ratio, kTargetRatio, medianRatio <= kTargetRatio ? "met" : "MISSED");

  device.Signal(SIGTERM);
  if (!device.Wait(std::chrono::seconds(5))) {
    std::fprintf(stderr, "the simulated device did not end\n");
  }
  return 0;
}
