// zorit-sim: a simulated Зорит 2V on a pseudo-terminal, for trying the panel
// without a device. It prints the port to type into the panel and serves
// until interrupted.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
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
#include <vector>

#include "sim/pty_slave.h"

namespace {

using std::chrono::milliseconds;
using zorit::sim::Fault;

// What the shell and zorit take a wrong command line's status to be.
constexpr int kBadUsage = 2;

// FaultNamed compares these names byte for byte, and kUsage lists them by hand, so a new fault
// needs an entry in both places.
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

// Goes to stdout for --help and to stderr after a wrong command line. Its figures are typed in by
// hand: the 8 seconds must follow GasSupply's default time constant, and the limits must follow
// the parsing functions below.
constexpr std::string_view kUsage =
    "Usage: zorit-sim [--fault NAME] [--channel N] [--late-ms MS] [--trace]\n"
    "                 [--gas-channel N --gas-conc C [--gas-on SECONDS [--gas-off SECONDS]]\n"
    "                  [--time-constant SECONDS] [--sensitivity F]]\n"
    "\n"
    "Plays a Зорит 2V gas detector (Modbus RTU slave 1, 115200 8N1) on a new\n"
    "pseudo-terminal. The first line printed is \"Port: \" and the terminal's\n"
    "path; type that path into the panel. Runs until SIGINT, SIGTERM or SIGHUP.\n"
    "SIGUSR1 pulls the cable (the panel's port hangs up; \"Cable pulled\" is\n"
    "printed); the next SIGUSR1 plugs it back on a new pseudo-terminal and\n"
    "prints a new \"Port: \" line. SIGUSR2 turns the test gas on or off and\n"
    "prints \"Gas on\" or \"Gas off\".\n"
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
    "  --gas-channel N  test gas at channel N's sensor (1 or 2); needs --gas-conc\n"
    "  --gas-conc C     the test gas's concentration, in the channel's reading units\n"
    "  --gas-on SECONDS   the gas comes SECONDS after start; without it only\n"
    "                   SIGUSR2 turns it on\n"
    "  --gas-off SECONDS  the gas goes SECONDS after start, later than --gas-on\n"
    "  --time-constant SECONDS  the sensor's lag (8 unless given): it covers\n"
    "                   63 % of the way to its target in one time constant,\n"
    "                   90 % in 2.3 of them\n"
    "  --sensitivity F  the sensor's share of the change (1 unless given, above 0;\n"
    "                   0.5 a tired sensor): while the gas is on the reading heads\n"
    "                   for room + (C - room) * F, room being the channel's reading\n"
    "                   without gas, and back to room once it is off\n"
    "  --help         show this text\n";

// The test gas as the command line gives it; the channel is 1 or 2 here.
struct GasOptions {
  // An empty field means the option was not given, which differs from a given 0: GasOptionsAgree
  // judges by presence, and SupplyGas fills the gaps with GasSupply's defaults.
  std::optional<int> channel;
  std::optional<double> concentration;
  std::optional<milliseconds> on;
  std::optional<milliseconds> off;
  std::optional<milliseconds> timeConstant;
  std::optional<double> sensitivity;
};

struct Options {
  Fault fault = Fault::None;
  int channel = 0;
  // Empty unless --late-ms was given; main then leaves the slave's own delay alone.
  std::optional<std::chrono::milliseconds> lateDelay;
  bool trace = false;
  bool help = false;
  GasOptions gas;
};

// Exact, case-sensitive match; an unknown name gives nothing, which is distinct from the valid
// answer Fault::None.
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
  // from_chars skips no blanks and takes no plus sign. It stops at the first character that does
  // not fit, so "450ms" parses as 450 with end at the "m"; comparing end with the text's end
  // rejects it. Empty text and a number too big for int come back as an error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
  if (error != std::errc() || end != text.data() + text.size() || milliseconds < 0 ||
      milliseconds > kLongestDelay) {
    return std::nullopt;
  }
  return std::chrono::milliseconds(milliseconds);
}

// Compares whole texts rather than parsing, so "01" or "+1" is refused. 0 is allowed here, meaning
// both channels, unlike for the gas channel.
std::optional<int> ChannelNamed(std::string_view text) {
  if (text == "0" || text == "1" || text == "2") {
    return text[0] - '0';
  }
  return std::nullopt;
}

// A plain decimal number, as people type one: no infinity, no NaN, and
// nothing after it.
std::optional<double> NumberNamed(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reads "inf" and "nan" as valid doubles, hence the isfinite test. An exponent
  // passes: "1e3" gives 1000.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Up to a day after start, to the millisecond.
std::optional<milliseconds> SecondsNamed(std::string_view text) {
  constexpr double kLongestSeconds = 86400.0;
  const auto seconds = NumberNamed(text);
  if (!seconds || *seconds < 0.0 || *seconds > kLongestSeconds) {
    return std::nullopt;
  }
  // Rounds to the nearest millisecond: 2.5 gives 2500 ms, and 0.0004 gives 0 ms. The range test
  // above keeps the product far within what llround can return.
  return milliseconds(std::llround(*seconds * 1000.0));
}

// One of the test gas's options and its value; false, with the reason on
// stderr, when the value is wrong.
bool ParseGasOption(std::string_view arg, std::string_view value, GasOptions& gas) {
  if (arg == "--gas-channel") {
    if (value == "1" || value == "2") {
      gas.channel = value[0] - '0';
      return true;
    }
    std::cerr << "zorit-sim: the gas channel is 1 or 2, not '" << value << "'\n";
    return false;
  }
  if (arg == "--gas-conc") {
    // Stored before it is checked, so a negative value stays in gas after a false return;
    // ParseOptions then drops the whole set.
    gas.concentration = NumberNamed(value);
    if (gas.concentration && *gas.concentration >= 0.0) {
      return true;
    }
    std::cerr << "zorit-sim: the gas concentration is a number, 0 or more, not '" << value << "'\n";
    return false;
  }
  if (arg == "--sensitivity") {
    const auto sensitivity = NumberNamed(value);
    // Zero is refused, but there is no upper limit: a value above 1 makes the reading overshoot
    // the gas's concentration.
    if (sensitivity && *sensitivity > 0.0) {
      gas.sensitivity = *sensitivity;
      return true;
    }
    std::cerr << "zorit-sim: the sensitivity is a number above 0, not '" << value << "'\n";
    return false;
  }
  // Everything that reaches this point is taken as a time in seconds, which is why one message
  // serves all three options.
  const auto seconds = SecondsNamed(value);
  if (!seconds) {
    std::cerr << "zorit-sim: " << arg << " takes 0 to 86400 seconds, not '" << value << "'\n";
    return false;
  }
  if (arg == "--gas-on") {
    gas.on = seconds;
  } else if (arg == "--gas-off") {
    gas.off = seconds;
  } else {
    // Reached for any name not matched above, so an option added to IsGasOption needs its own
    // branch before this one. A time constant of 0 is accepted; GasExposure then follows each
    // switch without lag.
    gas.timeConstant = *seconds;
  }
  return true;
}

// The test gas's options together: false, with the reason on stderr, when
// they do not make one test gas.
bool GasOptionsAgree(const GasOptions& gas) {
  // Tests whether the options were given, not their values, so "--gas-on 0" counts too.
  const bool shaped = gas.on || gas.off || gas.timeConstant || gas.sensitivity;
  // Channel and concentration must come together or not at all, and the other options need them.
  // SupplyGas relies on this when it reads the concentration after checking only the channel.
  if (gas.channel.has_value() != gas.concentration.has_value() || (shaped && !gas.channel)) {
    std::cerr << "zorit-sim: test gas needs both --gas-channel and --gas-conc\n";
    return false;
  }
  // Must come before the next test, which reads gas.on without checking it.
  if (gas.off && !gas.on) {
    std::cerr << "zorit-sim: --gas-off needs --gas-on\n";
    return false;
  }
  // Compared after rounding to milliseconds, so 1.0001 and 1.0004 are both 1000 ms and are
  // refused. SupplyGas and Serve rely on the strict order.
  if (gas.off && *gas.off <= *gas.on) {
    std::cerr << "zorit-sim: the gas goes off after it comes on: --gas-off must be later than "
                 "--gas-on\n";
    return false;
  }
  return true;
}

// Decides which arguments go to ParseGasOption, so the two must know the same names.
bool IsGasOption(std::string_view arg) {
  for (const std::string_view name : {"--gas-channel", "--gas-conc", "--gas-on", "--gas-off",
                                      "--time-constant", "--sensitivity"}) {
    if (arg == name) {
      return true;
    }
  }
  return false;
}

// Nothing when the command line is wrong; the reason is on stderr.
std::optional<Options> ParseOptions(int argc, char** argv) {
  // Options may come in any order, and a repeated one overrides its earlier value. Parsing goes on
  // after --help, so a wrong argument behind it still fails.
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
    // An option that comes last, with no value behind it, fails this test and the similar one
    // below and ends as an unexpected argument. The next argument is taken as the value whatever
    // it looks like: "--fault --trace" complains of an unknown fault '--trace'.
    if (IsGasOption(arg) && i + 1 < argc) {
      if (!ParseGasOption(arg, argv[++i], options.gas)) {
        return std::nullopt;
      }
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
        // The later of --late-ms and --fault decides the fault: "--late-ms 200 --fault slow" is
        // slow, the reverse order is late.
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
  // Only possible once all arguments are read, since --gas-off may come before --gas-on.
  if (!GasOptionsAgree(options.gas)) {
    return std::nullopt;
  }
  return options;
}

// Blocks the signals the program acts on in every thread, so they wait for
// sigwait.
sigset_t BlockHandledSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  // Serve treats any signal of this set other than SIGUSR1 and SIGUSR2 as the order to stop, so
  // one added here needs its own branch there.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) {
    sigaddset(&signals, signal);
  }
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

// Asks the slave for the cable's state instead of keeping a copy. The path is read only after
// plugging in, as the terminal is a new one; std::endl flushes so that a reader on a pipe gets the
// line at once.
void ToggleCable(zorit::sim::PtySlave& slave) {
  if (slave.CablePlugged()) {
    slave.PullCable();
    std::cout << "Cable pulled" << std::endl;
  } else {
    slave.PlugCable();
    std::cout << "Port: " << slave.PortPath() << std::endl;
  }
}

// The valve turned by hand: at once, whatever the schedule said.
void ToggleGas(zorit::sim::PtySlave& slave) {
  bool on = false;
  {
    // Held from finding the gas until it is switched, and released by the inner block's end before
    // the success message is printed.
    const auto lock = slave.ModelLock();
    zorit::sim::GasExposure* gas = slave.Model().Gas();
    if (!gas) {
      std::cerr << "zorit-sim: no test gas to turn: start with --gas-channel and --gas-conc\n";
      return;
    }
    // Adds a change at the present time and leaves scheduled ones in place. With on at 10 s and
    // off at 20 s, a toggle at 12 s turns the gas off early; one at 25 s turns it on for good,
    // unless toggled again.
    on = gas->Toggle(slave.SinceStart());
  }
  std::cout << (on ? "Gas on" : "Gas off") << std::endl;
}

// A switch of the gas on the command line's schedule, told when it comes
// so the one watching knows when the reading should start to move.
struct ScheduledSwitch {
  milliseconds at;
  bool on;
};

// Connects the test gas and sets its schedule; the switches still to tell
// of, in order.
std::vector<ScheduledSwitch> SupplyGas(zorit::sim::PtySlave& slave, const GasOptions& options) {
  std::vector<ScheduledSwitch> schedule;
  if (!options.channel) {
    return schedule;
  }
  zorit::sim::GasSupply supply;
  // The command line counts channels from 1, the model from 0.
  supply.channel = *options.channel - 1;
  supply.concentration = *options.concentration;
  supply.sensitivity = options.sensitivity.value_or(supply.sensitivity);
  supply.timeConstant = options.timeConstant.value_or(supply.timeConstant);
  // On before off keeps the list sorted by time, as Serve needs.
  if (options.on) schedule.push_back({*options.on, true});
  if (options.off) schedule.push_back({*options.off, false});
  // Held until the return, so that no other holder of the lock finds the gas connected with only
  // part of its schedule.
  const auto lock = slave.ModelLock();
  // Must precede the switches: connecting a gas discards those of any earlier one, and Gas() has
  // nothing to return before it.
  slave.Model().SupplyGas(supply);
  for (const ScheduledSwitch& change : schedule) {
    slave.Model().Gas()->Switch(change.on, change.at);
  }
  return schedule;
}

// Prints one line per request, each byte as two hex digits, high half first: 0x3A becomes "3A".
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

// How long to wait for a signal: until the next trace or the next gas
// switch to tell of, or for good.
std::optional<timespec> WaitBefore(std::optional<milliseconds> due) {
  if (!due) {
    return std::nullopt;
  }
  // A switch already due gives a negative time; zero makes the wait return at once, where
  // sigtimedwait would refuse a negative timeout.
  const auto wait = std::max(*due, milliseconds{0});
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  // Whole seconds and the remainder apart, as the nanosecond part must stay below one second: 1250
  // ms becomes 1 s and 250000000 ns.
  return timespec{static_cast<std::time_t>(seconds.count()),
                  static_cast<long>(std::chrono::nanoseconds(wait - seconds).count())};
}

// Serves until an ending signal arrives; with trace, prints the requests
// received every tenth of a second meanwhile, and tells each scheduled gas
// switch as its time comes.
void Serve(zorit::sim::PtySlave& slave, const sigset_t& signals, bool trace,
           std::vector<ScheduledSwitch> schedule) {
  constexpr milliseconds kTracePeriod{100};
  // The first switch not yet told of; it only moves forward, so each is printed once.
  auto next = schedule.begin();
  for (;;) {
    std::optional<milliseconds> due;
    if (trace) due = kTracePeriod;
    if (next != schedule.end()) {
      const milliseconds untilSwitch = next->at - slave.SinceStart();
      // The nearer of the two events: with tracing on and a switch 40 ms away the wait is 40 ms,
      // otherwise at most 100 ms.
      due = due ? std::min(*due, untilSwitch) : untilSwitch;
    }
    const auto wait = WaitBefore(due);
    const int received =
        wait ? sigtimedwait(&signals, nullptr, &*wait) : sigwaitinfo(&signals, nullptr);
    // Comes before the signal is acted on, so requests taken in before an ending signal are still
    // printed.
    if (trace) {
      PrintRequests(slave);
    }
    // Runs after every wake-up, whatever caused it, and tells all switches that have come due. If
    // the wait ended slightly early, nothing is printed and the next round waits for the rest.
    // This only prints: the model already holds the schedule.
    for (; next != schedule.end() && next->at <= slave.SinceStart(); ++next) {
      std::cout << (next->on ? "Gas on" : "Gas off") << std::endl;
    }
    if (received < 0) {
      continue;  // the period passed, or an interruption
    }
    // Standard signals do not queue, so two SIGUSR1 sent before this loop takes the first may
    // count as one toggle.
    if (received == SIGUSR1) {
      ToggleCable(slave);
    } else if (received == SIGUSR2) {
      ToggleGas(slave);
    } else {
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = ParseOptions(argc, argv);
  if (!options) {
    std::cerr << kUsage;
    return kBadUsage;
  }
  // Answered before signals are blocked or a terminal is opened, so --help leaves nothing to undo.
  if (options->help) {
    std::cout << kUsage;
    return EXIT_SUCCESS;
  }
  // Must come before the slave is built, since a new thread inherits the signal mask of the one
  // that starts it. In a thread left unblocked, SIGINT would end the process by its default action
  // instead of waiting for Serve.
  const sigset_t signals = BlockHandledSignals();
  try {
    zorit::sim::PtySlave slave;
    if (options->lateDelay) slave.SetLateReplyDelay(*options->lateDelay);
    slave.SetFault(options->fault, options->channel);
    // Done before the port is printed, so the fault and the gas are in place by the time anyone
    // learns the path.
    auto schedule = SupplyGas(slave, options->gas);
    std::cout << "Port: " << slave.PortPath() << std::endl;
    // Returns on an ending signal, and the slave is then destroyed in the normal way at the end of
    // the block.
    Serve(slave, signals, options->trace, std::move(schedule));
  } catch (const std::exception& error) {
    std::cerr << "zorit-sim: " << error.what() << '\n';
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
