// What zorit costs beyond the device's own exchange times, start-up included:
// read and write run as processes against the simulated device, each set
// beside the same transactions made in-process; and a long poll, whose
// processor time per poll is its own work (its waits cost no processor).
//
// usage: zorit_bench [POLLS]   (default 1000; each poll is two exchanges of
//                               at least 300 ms, so 1000 polls take 10 minutes)

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "device/param_block.h"
#include "link/modbus_rtu.h"
#include "link/serial_port.h"
#include "sim/pty_slave.h"
#include "tests/sim/child_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;
using zorit::sim::testing::RunChild;

constexpr int kRounds = 7;
constexpr auto kRunLimit = std::chrono::minutes(20);

double Median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

// Processor time used by the children waited for so far, in milliseconds.
double ChildrenCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct ProcessCost {
  double wallMs;
  double cpuMs;
};

ProcessCost RunProcess(const std::vector<std::string>& argv) {
  const double cpuBefore = ChildrenCpuMs();
  const auto start = Clock::now();
  const auto result = RunChild(argv, kRunLimit);
  const Milliseconds wall = Clock::now() - start;
  if (result.exitCode != 0) {
    std::fprintf(stderr, "%s failed (%d): %s\n", argv[0].c_str(), result.exitCode,
                 result.err.c_str());
    std::exit(1);
  }
  return {wall.count(), ChildrenCpuMs() - cpuBefore};
}

ProcessCost RunZorit(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {ZORIT_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv);
}

// The same exchanges made in this process on the same simulated device: the
// device's share of a run.
double InProcessMs(const std::string& path,
                   const std::function<void(zorit::PortDescriptor)>& work) {
  zorit::PortDescriptor port = zorit::kNoPort;
  if (zorit::OpenPort(port, path) != zorit::kPortOpen) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    std::exit(1);
  }
  const auto start = Clock::now();
  work(port);
  const Milliseconds wall = Clock::now() - start;
  zorit::ClosePort(port);
  return wall.count();
}

void Report(const char* what, const std::vector<double>& own, const std::vector<double>& cpu) {
  std::printf(
      "%-6s own work beyond the exchanges: median %6.2f ms (worst %6.2f); processor %5.2f ms\n",
      what, Median(own), *std::ranges::max_element(own), Median(cpu));
}

}  // namespace

int main(int argc, char** argv) {
  const long polls = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
  zorit::sim::PtySlave slave;
  const std::string port = slave.PortPath();
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("zorit-bench-" + std::to_string(getpid()) + ".json"))
                               .string();
  const std::vector<std::string> common = {"--port", port, "--decimal-separator", "."};

  // What starting any program costs on this machine, and zorit's own start
  // with nothing to do, to read the figures below against.
  std::vector<double> emptyWall, emptyCpu, helpWall, helpCpu;
  for (int round = 0; round < kRounds; ++round) {
    const ProcessCost empty = RunProcess({"true"});
    emptyWall.push_back(empty.wallMs);
    emptyCpu.push_back(empty.cpuMs);
    const ProcessCost help = RunZorit({"--help"});
    helpWall.push_back(help.wallMs);
    helpCpu.push_back(help.cpuMs);
  }
  std::printf(
      "start  of an empty program: %6.2f ms, processor %5.2f ms; zorit --help: %6.2f ms, "
      "processor %5.2f ms\n",
      Median(emptyWall), Median(emptyCpu), Median(helpWall), Median(helpCpu));

  std::vector<double> readOwn, readCpu, writeOwn, writeCpu;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::string> read = common;
    read.insert(read.end(), {"read", "-c", "1", "--json"});
    const ProcessCost readCost = RunZorit(read);
    const double readDevice = InProcessMs(port, [](zorit::PortDescriptor p) {
      zorit::ReplyBuffer reply{};
      zorit::ReadParamBlock(p, reply, 0);
    });
    readOwn.push_back(readCost.wallMs - readDevice);
    readCpu.push_back(readCost.cpuMs);

    std::vector<std::string> toFile = {
        "sh", "-c", std::string(ZORIT_PROGRAM) + " --port " + port + " read -c 1 --json > " + file};
    RunChild(toFile, kRunLimit);
    std::vector<std::string> write = common;
    write.insert(write.end(), {"write", "-c", "1", file});
    const ProcessCost writeCost = RunZorit(write);
    zorit::ParamImage image{};
    {
      auto lock = slave.ModelLock();
      image = slave.Model().ParamImageOf(0);
    }
    const double writeDevice = InProcessMs(port, [&](zorit::PortDescriptor p) {
      zorit::WriteParamBlock(p, image, 0);
      zorit::ReplyBuffer reply{};
      zorit::ReadParamBlock(p, reply, 0);
    });
    writeOwn.push_back(writeCost.wallMs - writeDevice);
    writeCpu.push_back(writeCost.cpuMs);
  }
  std::filesystem::remove(file);
  Report("read", readOwn, readCpu);
  Report("write", writeOwn, writeCpu);

  // A poll's own work is what the program does between its waits: its
  // processor time. One round's cost is taken off as the start-up's.
  std::vector<std::string> once = common;
  once.insert(once.end(), {"poll", "--count", "1", "--interval", "0", "--csv", "/dev/null"});
  const ProcessCost single = RunZorit(once);
  std::vector<std::string> many = common;
  many.insert(many.end(),
              {"poll", "--count", std::to_string(polls), "--interval", "0", "--csv", "/dev/null"});
  const ProcessCost all = RunZorit(many);
  const double perPoll = (all.cpuMs - single.cpuMs) / static_cast<double>(std::max(1L, polls - 1));
  std::printf(
      "poll   %ld rounds in %.1f s; processor per round of two polls %.4f ms, per poll %.4f ms\n",
      polls, all.wallMs / 1000.0, perPoll, perPoll / 2);
  return 0;
}
