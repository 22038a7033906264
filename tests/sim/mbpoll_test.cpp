// mbpoll, a Modbus master written by others, against the simulated device:
// the in-process slave and the zorit-sim program.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <regex>
#include <sstream>

#include "child_process.h"
#include "device/meas_block.h"
#include "device/register_map.h"
#include "link/modbus_rtu.h"
#include "sim/pty_slave.h"

namespace zorit::sim {
namespace {

using testing::ChildResult;
using testing::OnPath;
using testing::RunChild;
using testing::RunningChild;

// Bounds one whole mbpoll run. It is longer than the one-second reply time-out that Mbpoll passes,
// so a poll of a silent device ends with mbpoll's own error and not by this limit.
constexpr std::chrono::milliseconds kMbpollDeadline{10'000};
constexpr std::chrono::milliseconds kStartDeadline{5'000};
constexpr std::chrono::milliseconds kExitDeadline{5'000};
constexpr int kBadUsage = 2;

// One poll with 0-based register numbers; values to write follow the port.
std::vector<std::string> Mbpoll(const std::string& port, const std::vector<std::string>& options,
                                const std::vector<std::string>& writeValues = {}) {
  // The -1 makes mbpoll poll once and exit instead of repeating until it is stopped, and -0 makes
  // it take register numbers as they go on the wire: 32 is sent as 00 20, where by default
  // numbering starts at 1. The -o 1 is the reply time-out in seconds. Baud rate and parity are
  // given because mbpoll's defaults differ.
  std::vector<std::string> argv = {"mbpoll", "-m", "rtu", "-b", "115200", "-P", "none",
                                   "-a",     "1",  "-0",  "-1", "-o",     "1"};
  argv.insert(argv.end(), options.begin(), options.end());
  // The order matters: mbpoll takes the first argument that is not an option as the port and
  // whatever follows it as values to write. With no values the same command line is a read.
  argv.push_back(port);
  argv.insert(argv.end(), writeValues.begin(), writeValues.end());
  return argv;
}

// The "[reference]: value" lines of mbpoll's output.
std::map<int, std::string> Values(const std::string& out) {
  std::map<int, std::string> values;
  // Static, so the pattern is compiled once. The first group is the register number, the second
  // the value up to the next blank, so anything mbpoll prints after the value is dropped. Banner
  // and error lines do not match, which is why a refused or unanswered poll gives an empty map.
  static const std::regex line(R"(^\[(\d+)\]:\s+(\S+))");
  std::istringstream lines(out);
  std::string text;
  std::smatch match;
  while (std::getline(lines, text)) {
    if (std::regex_search(text, match, line)) {
      values[std::stoi(match[1])] = match[2];
    }
  }
  return values;
}

// GoogleTest builds a new fixture for each test, so a register written in one test is not seen by
// the next. The skip in SetUp keeps the test body from running where mbpoll is missing; the
// fixtures derived from this one inherit it.
class MbpollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("mbpoll")) {
      GTEST_SKIP() << "mbpoll is not installed";
    }
  }

  ChildResult Run(const std::vector<std::string>& options,
                  const std::vector<std::string>& writeValues = {}) {
    // Blocks the test's thread until mbpoll ends or the deadline passes, while the slave has to
    // answer. Callers therefore let go of the model lock before they call this.
    return RunChild(Mbpoll(slave_.PortPath(), options, writeValues), kMbpollDeadline);
  }

  PtySlave slave_;
};

TEST_F(MbpollTest, ReadsTheInputRegistersOfBothChannels) {
  for (int channel : {0, 1}) {
    const std::uint16_t base = channel == 0 ? 0 : 32;
    std::vector<std::uint16_t> expected;
    {
      // The lock covers both the change and the read of the expected registers, so the two belong
      // to the same block. The braces end it before mbpoll starts.
      auto lock = slave_.ModelLock();
      MeasBlock block = slave_.Model().Measurements(channel);
      // A different count for each channel, 700 and 701, so a reply with the other channel's block
      // cannot pass.
      block.AdcCounts = static_cast<std::uint16_t>(700 + channel);
      slave_.Model().SetMeasurements(channel, block);
      ASSERT_EQ(slave_.Model().ReadInputRegisters(base, 14, expected), std::nullopt);
    }
    const ChildResult r = Run({"-t", "3", "-r", std::to_string(base), "-c", "14"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto values = Values(r.out);
    // An assertion that ends the test, because the at() calls below would throw on a register
    // mbpoll did not print.
    ASSERT_EQ(values.size(), 14U) << r.out;
    for (std::uint16_t i = 0; i < 14; ++i) {
      EXPECT_EQ(values.at(base + i), std::to_string(expected[i])) << "register " << base + i;
    }
  }
}

// A float fills two registers. 20.5 is 0x41A40000, so register 32 holds 0x0000 and register 33
// holds 0x41A4, the order mbpoll assumes unless told otherwise. 20.5 is exact in binary, so the
// printed text has no rounding in it.
TEST_F(MbpollTest, ReadsAFloatLowOrderWordFirst) {
  {
    auto lock = slave_.ModelLock();
    MeasBlock block = slave_.Model().Measurements(1);
    block.Concentration = 20.5F;
    slave_.Model().SetMeasurements(1, block);
  }
  const ChildResult r = Run({"-t", "3:float", "-r", "32", "-c", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Values(r.out).at(32), "20.5");
}

TEST_F(MbpollTest, WritesAndReadsBackHoldingRegisters) {
  // Two values from register 33 on go to 33 and 34, the second and third registers of channel 2's
  // block at 32.
  const ChildResult write = Run({"-t", "4", "-r", "33"}, {"17", "250"});
  ASSERT_EQ(write.exitCode, 0) << write.out << write.err;
  {
    // The write is checked on the model first, by field name and by register number, so a fault in
    // mbpoll's read below cannot hide or imitate one in the write.
    auto lock = slave_.ModelLock();
    EXPECT_EQ(slave_.Model().Parameters(1).MeasPeriod, 17);
    std::vector<std::uint16_t> stored;
    ASSERT_EQ(slave_.Model().ReadHoldingRegisters(33, 2, stored), std::nullopt);
    EXPECT_EQ(stored, (std::vector<std::uint16_t>{17, 250}));
  }
  const ChildResult read = Run({"-t", "4", "-r", "32", "-c", "26"});
  ASSERT_EQ(read.exitCode, 0) << read.out << read.err;
  const auto values = Values(read.out);
  ASSERT_EQ(values.size(), 26U) << read.out;
  EXPECT_EQ(values.at(33), "17");
  EXPECT_EQ(values.at(34), "250");
  std::vector<std::uint16_t> block;
  {
    auto lock = slave_.ModelLock();
    ASSERT_EQ(slave_.Model().ReadHoldingRegisters(32, 26, block), std::nullopt);
  }
  for (std::uint16_t i = 0; i < 26; ++i) {
    EXPECT_EQ(values.at(32 + i), std::to_string(block[i])) << "register " << 32 + i;
  }
}

TEST_F(MbpollTest, GetsIllegalDataAddressOutsideTheMap) {
  // Holding register 26 follows channel 1's parameter block, input register
  // 14 its measurement block.
  for (const auto& [table, start] : {std::pair{"4", "26"}, std::pair{"3", "14"}}) {
    const ChildResult r = Run({"-t", table, "-r", start, "-c", "1"});
    // A refusal has to arrive as an exception reply. Silence would also leave the value map empty,
    // so the error text is checked as well.
    EXPECT_FALSE(r.timedOut);
    EXPECT_NE(r.err.find("Illegal data address"), std::string::npos) << r.out << r.err;
    EXPECT_TRUE(Values(r.out).empty());
  }
}

// Register 48 is channel 2's base 32 plus 16, and 256 is 0x0100, the zero command. The device
// takes the counts of that moment as its zero point, so the concentration becomes exactly 0.
TEST_F(MbpollTest, CalibrationCommandThroughAnotherMaster) {
  const ChildResult r = Run({"-t", "4", "-r", "48"}, {"256"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // Held to the end of the test, so the counts and the stored zero are compared within one state
  // of the model.
  auto lock = slave_.ModelLock();
  EXPECT_EQ(slave_.Model().Measurements(1).Concentration, 0.0F);
  EXPECT_EQ(slave_.Model().Parameters(1).AdcCalZero, slave_.Model().Measurements(1).AdcCounts);
}

// The program, started as a user would.
class ZoritSimProgram : public MbpollTest {
 protected:
  // Takes the port from the next line the program prints.
  std::string PortLine(RunningChild& sim) {
    const auto line = sim.ReadLine(kStartDeadline);
    EXPECT_TRUE(line.has_value());
    const std::string prefix = "Port: ";
    // Searching with rfind from position 0 can match only at the start of the line, so this is a
    // starts-with test.
    if (!line || line->rfind(prefix, 0) != 0) {
      // The ASSERT macros return void and cannot be used in a function that returns a string. The
      // failure is recorded here and the empty result tells the caller to stop, so each caller
      // asserts that the port is not empty.
      ADD_FAILURE() << "first line: " << line.value_or("(none)");
      return {};
    }
    return line->substr(prefix.size());
  }
};

TEST_F(ZoritSimProgram, ServesMbpollAndEndsCleanlyOnSigterm) {
  RunningChild sim({ZORIT_SIM_PROGRAM});
  const std::string port = PortLine(sim);
  ASSERT_FALSE(port.empty());
  const ChildResult r = RunChild(Mbpoll(port, {"-t", "3", "-r", "0", "-c", "14"}), kMbpollDeadline);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Values(r.out).size(), 14U);
  sim.Signal(SIGTERM);
  // Left to its default action SIGTERM would kill the process, so an exit code of 0 needs the
  // program to catch the signal and return from main normally.
  EXPECT_EQ(sim.Wait(kExitDeadline), 0);
}

TEST_F(ZoritSimProgram, ChannelFaultFromTheCommandLine) {
  // Channels count from 1 on the command line, so channel 2 is the one whose registers start at
  // 32.
  RunningChild sim({ZORIT_SIM_PROGRAM, "--fault", "silent", "--channel", "2"});
  const std::string port = PortLine(sim);
  ASSERT_FALSE(port.empty());
  const ChildResult dead =
      RunChild(Mbpoll(port, {"-t", "3", "-r", "32", "-c", "14"}), kMbpollDeadline);
  EXPECT_TRUE(Values(dead.out).empty()) << dead.out;
  EXPECT_NE(dead.err.find("timed out"), std::string::npos) << dead.err;
  // The same running program must still answer for channel 1, which shows that the fault stays on
  // the channel it was given for.
  const ChildResult alive =
      RunChild(Mbpoll(port, {"-t", "3", "-r", "0", "-c", "14"}), kMbpollDeadline);
  EXPECT_EQ(Values(alive.out).size(), 14U) << alive.out << alive.err;
  sim.Signal(SIGINT);
  EXPECT_EQ(sim.Wait(kExitDeadline), 0);
}

// The faults that change a reply's head, named on the command line, as the
// panel's own link sees them: a whole reply with a good CRC, refused for
// what it is.
TEST_F(ZoritSimProgram, HeadFaultsFromTheCommandLine) {
  const struct {
    const char* name;
    ExchangeOutcome outcome;
  } cases[] = {{"foreign-address", ExchangeOutcome::ForeignAddress},
               {"other-function", ExchangeOutcome::OtherFunction}};
  for (const auto& c : cases) {
    // The fault is fixed when the program starts, so each case needs a process of its own.
    RunningChild sim({ZORIT_SIM_PROGRAM, "--fault", c.name});
    const std::string port = PortLine(sim);
    ASSERT_FALSE(port.empty()) << c.name;
    PortDescriptor fd = kNoPort;
    ASSERT_EQ(OpenPort(fd, port), kPortOpen) << c.name;
    ReplyBuffer reply{};
    ExchangeRecord record;
    // Both faults give the same status as a bad CRC; only the outcome in the exchange record tells
    // them apart.
    EXPECT_EQ(ReadMeasBlock(fd, reply, 0, &record), kReplyBadCrc) << c.name;
    EXPECT_EQ(record.outcome, c.outcome) << c.name;
    // Address, function and byte count make 3 bytes, 14 registers make 28 and the CRC 2, 33 in
    // all: the reply was received whole before it was refused.
    EXPECT_EQ(record.reply.size(), 33U) << c.name;
    ClosePort(fd);
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(kExitDeadline), 0) << c.name;
  }
}

TEST_F(ZoritSimProgram, TracePrintsEachRequestAsItArrives) {
  RunningChild sim({ZORIT_SIM_PROGRAM, "--trace"});
  const std::string port = PortLine(sim);
  ASSERT_FALSE(port.empty());
  for (const char* start : {"0", "32"}) {
    const ChildResult r =
        RunChild(Mbpoll(port, {"-t", "3", "-r", start, "-c", "14"}), kMbpollDeadline);
    EXPECT_EQ(Values(r.out).size(), 14U) << r.out << r.err;
  }
  // Input registers 0 and 32 (channel 1's and 2's readings), 14 each.
  EXPECT_EQ(sim.ReadLine(kStartDeadline), "Request: 01 04 00 00 00 0E 71 CE");
  // Slave 1, function 04, start 0x0020 (32), count 0x000E (14), then the CRC with its low byte
  // first. Lines are taken in the order printed, so a request that was repeated or traced twice
  // would turn up here instead.
  EXPECT_EQ(sim.ReadLine(kStartDeadline), "Request: 01 04 00 20 00 0E 70 04");
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(kExitDeadline), 0);
}

// While the cable is out the device hears nothing: with --trace it would
// print a "Request:" line for any request, so the next line after the
// plug is the new port's. (The old terminal's number may be taken at once
// by a terminal of a test running beside this one, which may answer the
// poll on the old path: the device's own trace is what tells.)
TEST_F(ZoritSimProgram, Sigusr1PullsTheCableAndPlugsItBackOnANewPort) {
  RunningChild sim({ZORIT_SIM_PROGRAM, "--trace"});
  const std::string oldPort = PortLine(sim);
  ASSERT_FALSE(oldPort.empty());
  sim.Signal(SIGUSR1);
  // Signals arrive asynchronously, so the printed line is awaited before going on. Polling earlier
  // could still reach the connected device, and a second SIGUSR1 sent while the first is pending
  // would merge with it.
  EXPECT_EQ(sim.ReadLine(kStartDeadline), "Cable pulled");
  RunChild(Mbpoll(oldPort, {"-t", "3", "-r", "0", "-c", "14"}), kMbpollDeadline);

  sim.Signal(SIGUSR1);
  const std::string newPort = PortLine(sim);
  EXPECT_NE(newPort, oldPort);
  const ChildResult r =
      RunChild(Mbpoll(newPort, {"-t", "3", "-r", "32", "-c", "14"}), kMbpollDeadline);
  EXPECT_EQ(Values(r.out).size(), 14U) << r.out << r.err;
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(kExitDeadline), 0);
}

TEST(ZoritSimOptions, HelpAndWrongOptions) {
  const ChildResult help = RunChild({ZORIT_SIM_PROGRAM, "--help"}, kExitDeadline);
  EXPECT_EQ(help.exitCode, 0);
  for (const char* option : {"--fault NAME", "--late-ms MS", "--trace", "--gas-channel N",
                             "--gas-conc C", "--gas-on SECONDS", "--gas-off SECONDS",
                             "--time-constant SECONDS", "--sensitivity F", "SIGUSR2"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  // One case for each way to go wrong: an unknown name, a channel out of range, a value that is no
  // number, a negative one, an option without its value and a stray argument.
  for (const auto& wrong :
       std::vector<std::vector<std::string>>{{ZORIT_SIM_PROGRAM, "--fault", "melted"},
                                             {ZORIT_SIM_PROGRAM, "--channel", "3"},
                                             {ZORIT_SIM_PROGRAM, "--late-ms", "soon"},
                                             {ZORIT_SIM_PROGRAM, "--late-ms", "-5"},
                                             {ZORIT_SIM_PROGRAM, "--fault"},
                                             {ZORIT_SIM_PROGRAM, "extra"}}) {
    const ChildResult r = RunChild(wrong, kExitDeadline);
    EXPECT_EQ(r.exitCode, kBadUsage) << wrong.back();
    EXPECT_FALSE(r.timedOut);
    EXPECT_NE(r.err.find("Usage"), std::string::npos);
  }
}

// Each wrong test gas is refused with its reason, before any terminal opens.
TEST(ZoritSimOptions, WrongTestGasIsRefused) {
  // Each reason is a fragment searched for in the error output. Gas off at 10 s with gas on at 10
  // s is refused too, so off must be strictly later. The nan case matters because comparisons such
  // as nan <= 0 are false, so a plain range check would let it through.
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"--gas-channel", "3", "--gas-conc", "2"}, "gas channel is 1 or 2, not '3'"},
      {{"--gas-channel", "0", "--gas-conc", "2"}, "gas channel is 1 or 2, not '0'"},
      {{"--gas-channel", "1", "--gas-conc", "-1"}, "concentration is a number, 0 or more"},
      {{"--gas-channel", "1", "--gas-conc", "lots"}, "not 'lots'"},
      {{"--gas-channel", "1", "--gas-conc", "2", "--gas-on", "soon"}, "--gas-on takes 0 to"},
      {{"--gas-channel", "1", "--gas-conc", "2", "--gas-on", "5s"}, "not '5s'"},
      {{"--gas-channel", "1", "--gas-conc", "2", "--time-constant", "-1"},
       "--time-constant takes 0 to"},
      {{"--gas-channel", "1", "--gas-conc", "2", "--sensitivity", "0"}, "above 0, not '0'"},
      {{"--gas-channel", "1", "--gas-conc", "2", "--sensitivity", "-0.5"}, "above 0"},
      {{"--gas-channel", "1", "--gas-conc", "2", "--sensitivity", "nan"}, "not 'nan'"},
      {{"--gas-channel", "1", "--gas-conc", "2", "--gas-on", "10", "--gas-off", "5"},
       "--gas-off must be later"},
      {{"--gas-channel", "1", "--gas-conc", "2", "--gas-on", "10", "--gas-off", "10"},
       "--gas-off must be later"},
      {{"--gas-channel", "1", "--gas-conc", "2", "--gas-off", "10"}, "--gas-off needs --gas-on"},
      {{"--gas-conc", "2", "--gas-on", "1"}, "both --gas-channel and --gas-conc"},
      {{"--gas-channel", "2"}, "both --gas-channel and --gas-conc"},
      {{"--sensitivity", "0.5"}, "both --gas-channel and --gas-conc"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {ZORIT_SIM_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ChildResult r = RunChild(argv, kExitDeadline);
    EXPECT_EQ(r.exitCode, kBadUsage) << c.reason;
    // The program prints its port on standard output once a terminal is open, so the missing line
    // shows that the options were refused first.
    EXPECT_EQ(r.out.find("Port:"), std::string::npos) << c.reason << ": nothing opened";
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Usage"), std::string::npos) << c.reason;
  }
}

// The gas as the command line schedules it and as SIGUSR2 turns it, seen
// through the panel's own link: no lag, so each switch shows in full at the
// device's next refresh, within a second.
TEST_F(ZoritSimProgram, GasFromTheCommandLineAndBySigusr2) {
  RunningChild sim({ZORIT_SIM_PROGRAM, "--gas-channel", "2", "--gas-conc", "15", "--gas-on", "0",
                    "--time-constant", "0"});
  const std::string port = PortLine(sim);
  ASSERT_FALSE(port.empty());
  EXPECT_EQ(sim.ReadLine(kStartDeadline), "Gas on");
  PortDescriptor fd = kNoPort;
  ASSERT_EQ(OpenPort(fd, port), kPortOpen);
  ReplyBuffer reply{};
  // Polls channel 2 until its reading is on the given side of 18 (between
  // the lean gas and the room's 20.9), or the deadline passes.
  const auto readsGas = [&](bool gas) {
    // Each call gets its own five seconds, several of the device's one-second refreshes, so a
    // switch has time to show.
    const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
    float reading = 0.0F;
    while (std::chrono::steady_clock::now() < deadline) {
      // A failed exchange is not an error here; the poll is repeated until the deadline.
      if (ReadMeasBlock(fd, reply, 32) != kReplyOk) continue;
      // The block starts after the reply's address, function and byte count, 3 bytes in.
      reading = DecodeMeasBlock(std::span(reply).subspan(3, kMeasImageBytes)).Concentration;
      // With gas on, 15 is below 18 and true equals true; with gas off, 20.9 is not below 18 and
      // false equals false.
      if ((reading < 18.0F) == gas) return true;
    }
    ADD_FAILURE() << "still " << reading << " when the gas is " << (gas ? "on" : "off");
    return false;
  };
  EXPECT_TRUE(readsGas(true));
  sim.Signal(SIGUSR2);
  // Waiting for the line confirms that this SIGUSR2 was handled before the next one is sent.
  EXPECT_EQ(sim.ReadLine(kStartDeadline), "Gas off");
  EXPECT_TRUE(readsGas(false));
  sim.Signal(SIGUSR2);
  EXPECT_EQ(sim.ReadLine(kStartDeadline), "Gas on");
  EXPECT_TRUE(readsGas(true));
  ClosePort(fd);
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(kExitDeadline), 0);
}

}  // namespace
}  // namespace zorit::sim
