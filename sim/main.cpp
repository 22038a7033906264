// zorit-sim: a simulated Зорит 2V on a pseudo-terminal, for trying the panel
// without a device. It prints the port to type into the panel and serves
// until interrupted.

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "sim/pty_slave.h"

namespace {

using zorit::sim::Fault;

constexpr std::pair<std::string_view, Fault> kFaultNames[] = {
    {"none", Fault::None},
    {"silent", Fault::Silent},
    {"exception", Fault::ExceptionReply},
    {"bad-crc", Fault::BadCrc},
    {"late", Fault::LateReply},
    {"slow", Fault::SlowReply},
    {"short", Fault::ShortReply},
    {"garbage", Fault::GarbageAhead},
    {"foreign-address", Fault::ForeignAddress},
    {"other-function", Fault::OtherFunction},
};

constexpr std::string_view kUsage =
    "Usage: zorit-sim [--fault NAME] [--channel N] [--late-ms MS] [--trace]\n"
    "\n"
    "Plays a Зорит 2V gas detector (Modbus RTU slave 1, 115200 8N1) on a new\n"
    "pseudo-terminal. The first line printed is \"Port: \" and the terminal's\n"
    "path; type that path into the panel. Runs until SIGINT, SIGTERM or SIGHUP.\n"
    "SIGUSR1 pulls the cable (the panel's port hangs up; \"Cable pulled\" is\n"
    "printed); the next SIGUSR1 plugs it back on a new pseudo-terminal and\n"
    "prints a new \"Port: \" line.\n"
    "\n"
    "  --fault NAME   misbehave on purpose:\n"
    "                   none       answer normally (the default)\n"
    "                   silent     never answer\n"
    "                   exception  answer every request with exception 04\n"
    "                   bad-crc    the right reply with a spoiled CRC\n"
    "                   late       the right reply 450 ms on, past the panel's wait\n"
    "                   slow       the right reply in two pieces 150 ms apart\n"
    "                   short      the right reply cut short\n"
    "                   garbage    a few stray bytes ahead of the right reply\n"
    "                   foreign-address  the right reply, from slave address 2\n"
    "                   other-function   the reply to the other function\n"
    "  --channel N    only requests to channel N (1 or 2) misbehave;\n"
    "                 0, the default, means every request\n"
    "  --late-ms MS   late replies come MS milliseconds after their request\n"
    "                 (450 unless given); implies --fault late\n"
    "  --trace        print each request received, as \"Request: \" and its bytes\n"
    "                 in hex, within a tenth of a second of its arrival\n"
    "  --help         show this text\n";

struct Options {
  Fault fault = Fault::None;
  int channel = 0;
  std::optional<std::chrono::milliseconds> lateDelay;
  bool trace = false;
  bool help = false;
};

std::optional<Fault> FaultNamed(std::string_view name) {
  for (const auto& [known, fault] : kFaultNames) {
    if (known == name) {
      return fault;
    }
  }
  return std::nullopt;
}

// Up to a minute: beyond that a device is silent, not late.
std::optional<std::chrono::milliseconds> DelayNamed(std::string_view text) {
  constexpr int kLongestDelay = 60000;
  int milliseconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
  if (error != std::errc() || end != text.data() + text.size() || milliseconds < 0 ||
      milliseconds > kLongestDelay) {
    return std::nullopt;
  }
  return std::chrono::milliseconds(milliseconds);
}

std::optional<int> ChannelNamed(std::string_view text) {
  if (text == "0" || text == "1" || text == "2") {
    return text[0] - '0';
  }
  return std::nullopt;
}

// Nothing when the command line is wrong; the reason is on stderr.
std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    if (arg == "--trace") {
      options.trace = true;
      continue;
    }
    if ((arg == "--fault" || arg == "--channel" || arg == "--late-ms") && i + 1 < argc) {
      const std::string_view value = argv[++i];
      if (arg == "--late-ms") {
        options.lateDelay = DelayNamed(value);
        if (!options.lateDelay) {
          std::cerr << "zorit-sim: the delay is 0 to 60000 milliseconds, not '" << value << "'\n";
          return std::nullopt;
        }
        options.fault = Fault::LateReply;
      } else if (arg == "--fault") {
        const auto fault = FaultNamed(value);
        if (!fault) {
          std::cerr << "zorit-sim: unknown fault '" << value << "'\n";
          return std::nullopt;
        }
        options.fault = *fault;
      } else {
        const auto channel = ChannelNamed(value);
        if (!channel) {
          std::cerr << "zorit-sim: the channel is 0, 1 or 2, not '" << value << "'\n";
          return std::nullopt;
        }
        options.channel = *channel;
      }
      continue;
    }
    std::cerr << "zorit-sim: unexpected argument '" << arg << "'\n";
    return std::nullopt;
  }
  return options;
}

// Blocks the signals the program acts on in every thread, so they wait for
// sigwait.
sigset_t BlockHandledSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) {
    sigaddset(&signals, signal);
  }
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

void ToggleCable(zorit::sim::PtySlave& slave) {
  if (slave.CablePlugged()) {
    slave.PullCable();
    std::cout << "Cable pulled" << std::endl;
  } else {
    slave.PlugCable();
    std::cout << "Port: " << slave.PortPath() << std::endl;
  }
}

void PrintRequests(zorit::sim::PtySlave& slave) {
  for (const auto& request : slave.TakeRequests()) {
    std::cout << "Request:";
    for (const std::uint8_t byte : request) {
      constexpr char kDigits[] = "0123456789ABCDEF";
      std::cout << ' ' << kDigits[byte >> 4] << kDigits[byte & 0x0F];
    }
    std::cout << std::endl;
  }
}

// Serves until an ending signal arrives; with trace, prints the requests
// received every tenth of a second meanwhile.
void Serve(zorit::sim::PtySlave& slave, const sigset_t& signals, bool trace) {
  constexpr timespec kTracePeriod{0, 100'000'000};
  for (;;) {
    const int received =
        trace ? sigtimedwait(&signals, nullptr, &kTracePeriod) : sigwaitinfo(&signals, nullptr);
    if (trace) {
      PrintRequests(slave);
    }
    if (received < 0) {
      continue;  // the period passed, or an interruption
    }
    if (received != SIGUSR1) {
      return;
    }
    ToggleCable(slave);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = ParseOptions(argc, argv);
  if (!options) {
    std::cerr << kUsage;
    return EXIT_FAILURE;
  }
  if (options->help) {
    std::cout << kUsage;
    return EXIT_SUCCESS;
  }
  const sigset_t signals = BlockHandledSignals();
  try {
    zorit::sim::PtySlave slave;
    if (options->lateDelay) slave.SetLateReplyDelay(*options->lateDelay);
    slave.SetFault(options->fault, options->channel);
    std::cout << "Port: " << slave.PortPath() << std::endl;
    Serve(slave, signals, options->trace);
  } catch (const std::exception& error) {
    std::cerr << "zorit-sim: " << error.what() << '\n';
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
