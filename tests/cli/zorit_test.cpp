// zorit run as a process against the simulated device on a pseudo-terminal:
// one table of subcommand runs, each checked for its exit status, its
// standard output, its messages and what the device received.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "device/block_fields.h"
#include "device/measurement_csv.h"
#include "device/param_block.h"
#include "device/param_file.h"
#include "device/register_map.h"
#include "link/serial_port.h"
#include "sim/device_model.h"
#include "sim/pty_slave.h"
#include "sim/rtu_slave.h"
#include "tests/cli/factory_channel.h"
#include "tests/cli/request_summaries.h"
#include "tests/link/pty_pair.h"
#include "tests/sim/child_process.h"

namespace zorit {
namespace {

using namespace std::chrono_literals;
using cli::testing::kChannel1Table;
using cli::testing::Substituted;
using cli::testing::Summaries;
using sim::testing::RunChild;

// Generous: a run's requests go at least 300 ms apart, it waits up to a few seconds
// for a steady reading, and shares two cores with other test programs.
constexpr auto kRunLimit = 60s;

// A set to write: the factory's channel 1 under another name, in the point
// form the file keeps.
const std::vector<std::string> kNewTexts = {"1",   "1",    "2.0", "1.0",  "0.0",
                                            "0.0", "1",    "250", "2.5",  "4.4",
                                            "Мет", "0.05", "620", "1180", "1610"};

// The timestamp and device name are fixed, so the bytes are the same on each call and Replaced can
// search for exact pieces of them. The '.' tells the writer that kNewTexts are in point form; the
// runs may still ask zorit for another separator.
std::string GoodFile() {
  return WriteParamFile({"2026-12-15T10:04:05+03:00", "Мет", kNewTexts}, '.');
}

// A good file with one row's text swapped, to reach a single check of the file. Row counts from 1,
// as zorit's messages do: FileWith(9, "2,5") replaces the "2.5" at index 8, and the run must
// complain of row 9. There is no bounds check, so row has to lie between 1 and 15.
std::string FileWith(std::size_t row, const std::string& text) {
  std::vector<std::string> texts = kNewTexts;
  texts[row - 1] = text;
  return WriteParamFile({"", "", texts}, '.');
}

// Changes the first occurrence and leaves later ones. When from is not in the text, find gives
// npos and replace throws std::out_of_range, so an entry whose wanted piece is no longer in
// GoodFile() breaks loudly while the table is built, in place of testing an unchanged file.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// The table as a point separator shows it: only a comma before a digit is a
// decimal one, the captions have commas of their own.
std::string WithPoints(const std::string& table) {
  // The digit is captured and put back by $1, so "2,50" becomes "2.50", while the comma in "Время
  // нагрева, мс" is followed by a space and stays.
  return std::regex_replace(table, std::regex(",([0-9])"), ".$1");
}

// How the simulated device behaves during the run.
enum class Device {
  Normal,
  // The request still arrives and is recorded, so these runs can expect it in received although
  // they end with an error.
  Silent,          // answers nothing
  Steady,          // channel 1's reading held at one value
  Ramping,         // channel 1's reading rising 0.5 a second
  // The test program itself is the other program: it opens the port before the run starts and
  // closes it after the run has ended.
  HeldByAnother,   // another program has the port open
  KeepsAValue,     // channel 2's holding register 43 takes no writes
  SilentToWrites,  // answers reads only
  CountsAtZero,    // channel 1's ADC counts those of its zero point
};

// What happens to the cable during the run; a run that touches it opens the
// port by a link in its directory, standing in for a name such as
// /dev/ttyUSB0, and the adapter's stable name is a link in a folder of the
// run's own, as udev keeps them in /dev/serial/by-id.
enum class Cable {
  Kept,
  Pulled,       // once the device has received cableOnce
  PluggedBack,  // pulled, then plugged back, with the requests received so far forgotten
  // Pulled, and the port's old name taken by another program's terminal;
  // the signal goes once the run has had a few seconds to try it.
  NameTakenByAnotherTerminal,
};

// One row of the table. The defaults describe a run that succeeds, prints nothing and sends
// nothing, so an entry names just what differs from that. Entries use designated initializers,
// which C++20 accepts in declaration order only: a new field's place here fixes its place in the
// entries, and moving a field stops them from compiling.
struct ZoritRun {
  const char* name;
  std::vector<std::string> args = {};  // {port} and {file} stand for this run's
  Device device = Device::Normal;
  // Empty means that {file} is not created at all, which is also what a recording that starts
  // afresh or a FIFO needs. An existing but empty file cannot be asked for this way.
  std::string file = {};  // written to {file} before the run, when not empty
  // Puts the file on descriptor 0 by way of a small sh wrapper; the entry's own args still have to
  // say "-" where zorit expects a file name.
  bool fileOnStandardInput = false;
  // A bash command line the run goes through, "$@" standing for zorit and
  // its arguments, for redirections and pipes; its exit status is the run's.
  std::string shell = {};
  bool fileIsAFifo = false;          // {file} a FIFO no one writes to; the signal waits for it open
  bool portFromEnvironment = false;  // ZORIT_PORT names the port
  // For a run ended by a signal the table expects 128 plus the signal's number: SIGHUP is 1 and
  // gives 129, SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
  int status = 0;
  // The default is a claim too: an entry without out fails if the run prints anything on standard
  // output.
  std::string out = {};  // the whole standard output, or with outIsPattern a regular expression
  bool outIsPattern = false;
  std::string errHas = {};    // a part of standard error
  // Needs its own "when not empty" check, because an empty string is found in any text and would
  // fail each run that leaves this field out.
  std::string errLacks = {};  // what standard error must not hold, when not empty
  // A summary is the function code in hex, the first register and the register count, joined by
  // spaces: the frame 01 03 00 00 00 1A is "03:0:26", and "10:16:1" writes one register, number
  // 16. The whole list must match, so an extra request fails the run. Left empty, it claims that
  // nothing was sent, which is how the entries with refused files, keys and options show that the
  // device was not touched.
  std::string received = {};  // regular expression over the requests' summaries
  // Runs last, once the process is gone and its output has been checked, so it sees the final
  // state of the device and of the run's directory. It takes the model lock itself where it needs
  // it.
  std::function<void(sim::PtySlave&, const std::string& dir)> after = nullptr;
  // Zero sends nothing. Entries such as PollTerminatedBetweenRounds poll every 10 minutes, far
  // beyond kRunLimit, so they can pass only if the signal really cuts the wait short.
  int signal = 0;               // sent to the run once the device has received signalOnce
  // Anchored at the first request but open at the end: requests that arrive while the pattern is
  // being checked do not undo a match.
  std::string signalOnce = {};  // regular expression over the first requests' summaries
  // Called on the signalling thread while the run is still going, so it sees what a reader of the
  // files would see at that moment. A failed ASSERT in it returns from the callback alone; the
  // signal is still sent and the run still ends.
  std::function<void(const std::string& dir)> beforeSignal = nullptr;  // checked then
  Cable cable = Cable::Kept;
  std::string cableOnce = {};  // regular expression over the first requests' summaries
};

// Found by GoogleTest through the argument's namespace; without it a failure would print the
// parameter as raw bytes instead of the entry's name.
void PrintTo(const ZoritRun& run, std::ostream* os) {
  *os << run.name;
}

// A holding register of the simulated device by its number in the device's
// manual, read as a Modbus master reads it.
std::uint16_t HoldingRegister(sim::PtySlave& slave, std::uint16_t number) {
  // The lock is taken here and held to the end, so the checks in the table call this function
  // before they take a lock of their own.
  auto lock = slave.ModelLock();
  std::vector<std::uint16_t> value;
  const auto refused = slave.Model().ReadHoldingRegisters(number, 1, value);
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to return
  // one. On a refusal the failure is recorded, and the empty vector then gives 0 below instead of
  // an access past its end.
  EXPECT_FALSE(refused.has_value()) << "holding register " << number << " refused";
  return value.empty() ? 0 : value[0];
}

// Moves channel 1's reading on its own thread while the run lasts.
class Ramp {
 public:
  // Starts the thread at once. The slave is held by reference, so it must outlive the Ramp; in the
  // test it is a member of the fixture and the Ramp a local of the test body.
  explicit Ramp(sim::PtySlave& slave)
      : thread_([this, &slave] {
          const auto start = std::chrono::steady_clock::now();
          while (!stop_) {
            // The reading follows the time elapsed, not the number of passes, so a late wake-up on
            // a busy machine does not change the slope: 2 s after the start the value is 1.0 + 0.5
            // * 2 = 2.0 however often the loop ran.
            const std::chrono::duration<float> elapsed = std::chrono::steady_clock::now() - start;
            {
              // One lock covers reading, changing and storing the block; a change made to the
              // measurements between the two calls would otherwise be overwritten with older
              // values.
              auto lock = slave.ModelLock();
              MeasBlock block = slave.Model().Measurements(0);
              block.Concentration = 1.0F + 0.5F * elapsed.count();
              slave.Model().SetMeasurements(0, block);
            }
            // Sleeps outside the braces, so the model is free between updates. At 50 ms a step the
            // reading changes about five times between two polls of the calibration runs, which
            // are 250 ms apart.
            std::this_thread::sleep_for(50ms);
          }
        }) {}
  // The flag must be set before the join, or the loop would never end. The join is needed because
  // destroying a thread that is still joinable calls std::terminate; it waits for about one 50 ms
  // sleep at most.
  ~Ramp() {
    stop_ = true;
    thread_.join();
  }

 private:
  // Declared before thread_ on purpose: members are built in declaration order, and the thread
  // reads stop_ as soon as it starts.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Waits until the process holds path open, as its descriptors show; false
// when the run ended first.
bool AwaitOpenedBy(const std::atomic<pid_t>& process, const std::string& path,
                   const std::atomic<bool>& ended) {
  // A descriptor shows up in /proc once open() has returned. A blocking open of a FIFO for reading
  // does not return while no one writes to it, so a run stuck there would never be seen here; it
  // would go on to the time limit, which sets ended and lets this loop finish.
  while (!ended) {
    // Zero until RunChild has reported the pid; until then there is no process to look at.
    if (process != 0) {
      // The calls that take this error code report a failure instead of throwing, since the
      // process may exit or close a descriptor between the listing and the look at the link. An
      // exception leaving the signalling thread would end the whole test program.
      std::error_code error;
      const std::filesystem::path descriptors = "/proc/" + std::to_string(process) + "/fd";
      for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
        // Each entry of the fd directory is a symbolic link to what is open, so the comparison
        // needs path exactly as the kernel spells it: absolute and with no links in it.
        if (std::filesystem::read_symlink(entry.path(), error) == path) return true;
      }
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Gives each entry of the table a directory and a simulated device of its own, so neither files
// nor held registers carry over from one run to the next.
class ZoritRuns : public ::testing::TestWithParam<ZoritRun> {
 protected:
  void SetUp() override {
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The name of a parameterised test holds a slash, as in "ExitStatus.../ReadChannel1"; left in,
    // it would add a level to the path.
    std::replace(test.begin(), test.end(), '/', '-');
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("zorit-" + std::to_string(::getpid()) + "-" + test);
    std::filesystem::create_directories(dir_);
  }
  // Takes the recordings, the FIFO and the links. remove_all deletes a symbolic link itself and
  // does not follow it, so the terminals behind the links are left alone.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
  sim::PtySlave slave_;
};

// Carries out one entry of the table: prepare the file and the device, lay out the port's names,
// build the command line, start a helper thread if the cable or a signal is involved, then run
// zorit to its end. The checks come after the helper thread is joined and the ramp stopped, so
// nothing moves while they look. ASSERTs stand only before the thread starts or after its join,
// because leaving the function with it unjoined would end the program.
TEST_P(ZoritRuns, ExitStatusOutputAndWhatTheDeviceReceived) {
  const ZoritRun& run = GetParam();
  // The name is the same for all runs, recordings included: that is why the CSV checks read
  // "params.json" and the expected messages can quote it.
  const std::string file = (dir_ / "params.json").string();
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // zorit starts.
  if (!run.file.empty()) std::ofstream(file, std::ios::binary) << run.file;
  if (run.fileIsAFifo) {
    // mkfifo fails on a path that exists, so an entry with fileIsAFifo has to leave file empty.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  }

  PortDescriptor otherProgram = kNoPort;
  // Optional, as its constructor starts a thread: it exists for Ramping alone, from emplace until
  // the reset after the run.
  std::optional<Ramp> ramp;
  switch (run.device) {
    case Device::Silent:
      slave_.SetFault(sim::Fault::Silent);
      break;
    case Device::Steady: {
      // The braces of the case end the lock before the run starts, so the test does not hold the
      // model while zorit talks to it. The other cases that change the model do the same.
      auto lock = slave_.ModelLock();
      // The whole block is fetched, one value changed and the block put back, which leaves the
      // other measurements as the simulation started them.
      MeasBlock block = slave_.Model().Measurements(0);
      block.Concentration = 1.5F;
      slave_.Model().SetMeasurements(0, block);
      break;
    }
    case Device::Ramping:
      ramp.emplace(slave_);
      break;
    case Device::HeldByAnother:
      // Must happen before the run, so that zorit meets a port already taken. If this open failed,
      // the run would not be testing a busy port at all, hence ASSERT.
      ASSERT_EQ(OpenPort(otherProgram, slave_.PortPath()), kPortOpen);
      break;
    case Device::KeepsAValue: {
      auto lock = slave_.ModelLock();
      // Channel 2's block starts at holding register 32, so 43 is its register 11, the row 'Время
      // нагрева, мс'. The write as such is answered; it takes the read back to notice that '250'
      // was written and '0' is still there.
      slave_.Model().KeepRegister(43);
      break;
    }
    case Device::SilentToWrites:
      slave_.SetFault(sim::Fault::Silent);
      // 0x10 is Modbus Write Multiple Registers. With the fault limited to it, the first read of
      // the parameters succeeds and the calibration command is the request left without an answer.
      slave_.LimitFaultsToFunction(0x10);
      break;
    case Device::CountsAtZero: {
      auto lock = slave_.ModelLock();
      MeasBlock block = slave_.Model().Measurements(0);
      // A zero calibration then has nothing to move: the counts to take are the 620 already
      // stored, and the run must report that the point did not change instead of calling it a
      // success.
      block.AdcCounts = slave_.Model().Parameters(0).AdcCalZero;
      slave_.Model().SetMeasurements(0, block);
      break;
    }
    case Device::Normal:
      break;
  }

  const std::filesystem::path link = dir_ / "ttyZorit0";
  const std::filesystem::path stableFolder = dir_ / "by-id";
  const std::filesystem::path stableName = stableFolder / "usb-Zorit_2V_00042-if00-port0";
  // Made for all runs, so the environment variable below names a folder that exists, empty for
  // those without a stable name.
  std::filesystem::create_directory(stableFolder);
  // The child inherits it, so zorit looks for stable names here and not among the real adapters of
  // the machine the tests run on.
  setenv("ZORIT_STABLE_PORT_FOLDER", stableFolder.c_str(), 1);
  if (run.cable != Cable::Kept) std::filesystem::create_symlink(slave_.PortPath(), link);
  // An adapter's stable name follows it to its new number; another
  // program's terminal has none.
  if (run.cable == Cable::PluggedBack) {
    // There before the run opens the port, so that the name can be known by the time the cable
    // goes.
    std::filesystem::create_symlink(slave_.PortPath(), stableName);
  }
  const std::string port = run.cable != Cable::Kept ? link.string() : slave_.PortPath();
  // Lives outside the helper thread that fills it, so the terminal stays open until the run has
  // ended and what was written into it can be counted after the join.
  std::optional<testing::PtyPair> otherTerminal;

  std::vector<std::string> argv = {ZORIT_PROGRAM};
  if (run.fileOnStandardInput) {
    // With -c, the word after the script becomes $0 and the next one $1, so the script takes the
    // file's path, shifts it away and is left with zorit and its arguments. The exec puts zorit in
    // the shell's place under the same pid, so its exit status comes back directly.
    argv.insert(argv.begin(), {"sh", "-c", "file=$1; shift; exec \"$@\" < \"$file\"", "sh", file});
  }
  // Goes in front of all else; the "bash" after the script is $0 and keeps zorit's path out of it,
  // as "$@" starts at $1. The process started is then bash, and a signal would go to that pid; the
  // entries with a shell line send none. It has to be bash for PIPESTATUS, which gives zorit's
  // exit status and not that of head.
  if (!run.shell.empty()) argv.insert(argv.begin(), {"bash", "-c", run.shell, "bash"});
  for (const std::string& arg : run.args) {
    // Arguments are appended last, after the wrappers have been put in front. The placeholder may
    // be part of a longer word: "{file}.missing" names a file next to the real one.
    argv.push_back(Substituted(arg, port, file));
  }
  if (run.portFromEnvironment) {
    setenv("ZORIT_PORT", slave_.PortPath().c_str(), 1);
  } else {
    // A ZORIT_PORT set in the developer's own shell would otherwise reach the child, and
    // NoPortAtAll would find a port.
    unsetenv("ZORIT_PORT");
  }
  // The cable and the signal go when the device has seen the requests that
  // say how far the run got, never after a set time.
  std::atomic<pid_t> child{0};
  // Set once the run is over. The waiting loops all watch it, so a run that ends early cannot
  // leave the helper thread waiting for requests that will not come.
  std::atomic<bool> ended{false};
  const auto awaitRequests = [&](const std::string& pattern) {
    // An empty pattern becomes "^" and matches at once, before any request.
    const std::regex received("^" + pattern);
    while (!ended) {
      // The pid must be known before true is returned: kill with pid 0 would signal the test
      // program's whole process group. Summaries are built afresh on each pass, as requests keep
      // arriving.
      if (child != 0 && std::regex_search(Summaries(slave_), received)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  };
  std::thread signaller;
  // The other entries need no second thread and just wait for the process to end.
  if (run.signal != 0 || run.cable != Cable::Kept || run.fileIsAFifo) {
    signaller = std::thread([&] {
      if (run.cable != Cable::Kept) {
        // When the run ends before it got that far, the thread gives up and leaves the cable
        // alone; the checks on the output and the requests then tell what went wrong.
        if (!awaitRequests(run.cableOnce)) return;
        slave_.PullCable();
        // The old name has to go before a new link of that name can be made, as create_symlink
        // throws when the path exists.
        std::filesystem::remove(link);
        // For the entries that made no stable name there is nothing to remove; remove returns
        // false for a missing path and does not throw.
        std::filesystem::remove(stableName);
        if (run.cable == Cable::PluggedBack) {
          // Forgotten while the cable is still out, so signalOnce and received look at what came
          // after the reconnection. That is why the reconnecting entry's received holds no 03
          // request: the blocks read at the start are no longer in the list.
          slave_.ClearRequests();
          slave_.PlugCable();
          // PortPath() is asked again after plugging, since the port may have come back under
          // another path; both links must lead to the present one.
          std::filesystem::create_symlink(slave_.PortPath(), link);
          std::filesystem::create_symlink(slave_.PortPath(), stableName);
        }
        if (run.cable == Cable::NameTakenByAnotherTerminal) {
          otherTerminal.emplace();
          // The name zorit was started with now leads to a working terminal, while no stable name
          // vouches for it. The run must tell the two apart and send nothing into it.
          std::filesystem::create_symlink(otherTerminal->PortPath(), link);
          // A wait, not a measure: the run tries the name once a second,
          // and what it said is checked after.
          for (int tenth = 0; tenth < 30 && !ended; ++tenth) std::this_thread::sleep_for(100ms);
          ::kill(child, run.signal);
          // The signal has gone already. Falling through would send a second one at once, as the
          // entry's signalOnce is empty and matches straight away.
          return;
        }
      }
      const bool due =
          run.fileIsAFifo ? AwaitOpenedBy(child, file, ended) : awaitRequests(run.signalOnce);
      // A run whose cable is pulled for good also gets here, with signal 0: it has to end by
      // itself, and nothing is sent to it.
      if (run.signal != 0 && due) {
        if (run.beforeSignal) run.beforeSignal(dir_.string());
        ::kill(child, run.signal);
      }
    });
  }
  // Blocks until the process has ended or kRunLimit has passed. The callback hands the pid to the
  // helper thread while this call is still waiting; without it no signal could be aimed.
  const auto result = RunChild(argv, kRunLimit, [&child](pid_t pid) { child = pid; });
  // Has to come before the join, or a helper still waiting for its requests would never return and
  // the join would hang.
  ended = true;
  if (signaller.joinable()) signaller.join();
  // The environment belongs to the test program, so both variables would otherwise leak into the
  // runs that follow.
  unsetenv("ZORIT_PORT");
  unsetenv("ZORIT_STABLE_PORT_FOLDER");
  // Stops the reading from moving, and joins its thread, before the checks look at the device.
  ramp.reset();
  ClosePort(otherProgram);

  // A killed run has no exit status or output worth comparing, so the test stops here and shows
  // what zorit had said.
  ASSERT_FALSE(result.timedOut) << result.err;
  EXPECT_EQ(result.exitCode, run.status) << result.err;
  if (run.outIsPattern) {
    // regex_match has to cover the whole output, so a pattern cannot overlook an extra line before
    // or after what it describes.
    EXPECT_TRUE(std::regex_match(result.out, std::regex(run.out))) << result.out;
  } else {
    EXPECT_EQ(result.out, run.out);
  }
  // An entry without errHas passes here whatever was said, since an empty string is found at
  // position 0. Messages on a successful run are therefore not ruled out unless errLacks does so.
  EXPECT_NE(result.err.find(run.errHas), std::string::npos) << result.err;
  if (!run.errLacks.empty()) {
    EXPECT_EQ(result.err.find(run.errLacks), std::string::npos) << result.err;
  }
  const std::string received = Summaries(slave_);
  EXPECT_TRUE(std::regex_match(received, std::regex(run.received))) << received;
  if (otherTerminal) {
    // Counts bytes, so even a fragment of a request would show, which the list of parsed requests
    // would not.
    EXPECT_EQ(otherTerminal->Pending(), 0u) << "a request went into it";
  }
  if (run.after) run.after(slave_, dir_.string());
}

// Reads in binary, keeping the CR LF of the recordings. A file that is missing gives an empty
// string and no error, so callers find out by the number of records or the text they compare.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Three rounds of both channels, each line whole and "OK", the names read first.
void ExpectThreeGoodRounds(const std::string& csv) {
  const auto records = ParseCsv(csv);
  // One header and three rounds of two channels: 1 + 3 * 2 = 7. A leftover line of an earlier
  // recording would make it more, which is what the overwriting run relies on.
  ASSERT_EQ(records.size(), 7u) << csv;
  EXPECT_EQ(records[0], ParseCsv(MeasurementCsvHeader())[0]);
  for (std::size_t i = 1; i < records.size(); ++i) {
    // Time, channel, name, status and ten values make 14. It is an ASSERT because the indexes
    // below would run past the end of a shorter record.
    ASSERT_EQ(records[i].size(), 14u);
    // Record 0 is the header, so the odd records 1, 3 and 5 are channel 1 and the even ones
    // channel 2.
    const bool first = i % 2 == 1;
    EXPECT_EQ(records[i][1], first ? "1" : "2");
    EXPECT_EQ(records[i][2], first ? "CH4" : "Окс");
    EXPECT_EQ(records[i][3], "OK");
    EXPECT_FALSE(records[i][4].empty());
  }
  // Checked on the raw text, because the parsed records no longer show how the lines ended.
  EXPECT_NE(csv.find("\r\n"), std::string::npos);
}

// What an earlier run recorded, header and one line.
const std::string kEarlierRecording =
    MeasurementCsvHeader() + "2026-12-15T10:04:05.123+03:00,1,CH4,OK,1,2,3,4,5,6,7,8,9,10\r\n";

// A line of an earlier recording cut short.
const std::string kCutLine = "2026-12-15T10:04:06.123+03:00,2,Окс,OK,1,2";

// recording is earlier followed by lineEnd and one whole round.
void ExpectOneRoundAfter(const std::string& recording, const std::string& earlier,
                         const std::string& lineEnd) {
  // Checks both that the old bytes are untouched and that lineEnd, and no more or less than the
  // caller expects, was added to close the cut line. It also guards the next line: substr throws
  // if it starts past the end of the text.
  ASSERT_EQ(recording.substr(0, earlier.size() + lineEnd.size()), earlier + lineEnd) << recording;
  const auto records = ParseCsv(recording.substr(earlier.size() + lineEnd.size()));
  // Two records mean one line per channel and no second header in the middle of the file.
  ASSERT_EQ(records.size(), 2u) << recording;
  for (std::size_t i = 0; i < records.size(); ++i) {
    ASSERT_EQ(records[i].size(), 14u) << recording;
    EXPECT_EQ(records[i][1], i == 0 ? "1" : "2");
    EXPECT_EQ(records[i][3], "OK");
  }
}

// Each channel's parameter block is read once for its name, then 14 input registers per channel
// and round. The " ?" takes the space between rounds and lets the last one end without it.
const std::string kThreeRounds = "03:0:26 03:32:26 (04:0:14 04:32:14 ?){3}";

// Each entry becomes a test of its own, named by the function at the end, so names must be unique
// and made of letters, digits and underscores. The entries fall into a few shapes by what the
// device gets: a read is one 03 request; write and set are a read, a 10 request and a read back;
// verify and get stop after the read; refusals of files, keys and options leave received empty.
INSTANTIATE_TEST_SUITE_P(
    Subcommands, ZoritRuns,
    ::testing::Values(
        ZoritRun{.name = "ReadChannel1",
                 .args = {"--port", "{port}", "--decimal-separator", ",", "read", "-c", "1"},
                 .out = kChannel1Table,
                 .received = "03:0:26"},
        ZoritRun{
            .name = "ReadChannel2AsAFile",
            .args = {"read", "--channel", "2", "--json", "--port", "{port}"},
            .out =
                R"(\{\n  "format": "zorit-parameters",\n  "version": 1,\n  "saved": "[-0-9T:+]+",\n  "device": "Окс",\n  "rows": \[\n[\s\S]*\]\n\}\n)",
            .outIsPattern = true,
            .received = "03:32:26"},
        ZoritRun{.name = "TracedRead",
                 .args = {"--trace", "-p", "{port}", "read", "-c", "1"},
                 .out = WithPoints(kChannel1Table),
                 .errHas = "\tчтение параметров, канал 1\t01 03 00 00 00 1A C4 01\t01 03 34 00 01",
                 .received = "03:0:26"},
        ZoritRun{.name = "WriteAndReadBack",
                 .args = {"-p", "{port}", "write", "-c", "1", "{file}", "--decimal-separator", "."},
                 .file = GoodFile(),
                 .received = "03:0:26 10:0:26 03:0:26",
                 .after =
                     [](sim::PtySlave& slave, const std::string&) {
                       // The model is shared with the thread that serves the port, hence the lock.
                       // Channel 2 is checked as well, to show that the block went to channel 1
                       // alone.
                       auto lock = slave.ModelLock();
                       EXPECT_EQ(slave.Model().Parameters(0).Name, "Мет");
                       EXPECT_EQ(slave.Model().Parameters(1).Name, "Окс");
                     }},
        ZoritRun{.name = "WriteWarnsOfANameCutShort",
                 .args = {"-p", "{port}", "write", "-c", "1", "{file}"},
                 .file = FileWith(11, "Метан-сенсор"),
                 .errHas = "params.json: row 11 'Название': 'Метан-сенсор' does "
                           "not fit the device's 4 characters of CP1251 and will be stored as "
                           "'Мета'",
                 .received = "03:0:26 10:0:26 03:0:26",
                 .after =
                     [](sim::PtySlave& slave, const std::string&) {
                       auto lock = slave.ModelLock();
                       // The device keeps 4 characters of CP1251, so 'Метан-сенсор' ends as
                       // 'Мета'; the warning on standard error does not turn the run into a
                       // failure.
                       EXPECT_EQ(slave.Model().Parameters(0).Name, "Мета");
                     }},
        ZoritRun{.name = "WriteChannel2FromStandardInput",
                 .args = {"-p", "{port}", "write", "-c", "2", "-"},
                 .file = GoodFile(),
                 .fileOnStandardInput = true,
                 .received = "03:32:26 10:32:26 03:32:26",
                 .after =
                     [](sim::PtySlave& slave, const std::string&) {
                       // Channel 2's registers by their numbers in the device's
                       // manual hold the file's values, which differ there from
                       // what channel 2 held; channel 1 keeps its own name.
                       const std::pair<std::uint16_t, std::uint16_t> registers[] = {
                           {32, 1}, {33, 1}, {43, 250}, {55, 620}, {57, 1610}};
                       // With the block at 32, register 43 is 32 + 11 and 57 is 32 + 25, the last
                       // of its 26 registers, so both ends and the middle of the block are
                       // covered.
                       for (const auto& [number, value] : registers) {
                         EXPECT_EQ(HoldingRegister(slave, number), value)
                             << "holding register " << number;
                       }
                       // Taken after the loop, as HoldingRegister takes the same lock on each
                       // call.
                       auto lock = slave.ModelLock();
                       EXPECT_EQ(slave.Model().Parameters(0).Name, "CH4");
                       EXPECT_EQ(slave.Model().Parameters(1).Name, "Мет");
                     }},
        ZoritRun{.name = "WriteNotKept",
                 .args = {"-p", "{port}", "write", "-c", "2", "{file}"},
                 .device = Device::KeepsAValue,
                 .file = GoodFile(),
                 .status = 1,
                 .errHas = "channel 2 kept another value: row 8 'Время нагрева, мс' was written "
                           "'250' and reads back '0'",
                 .received = "03:32:26 10:32:26 03:32:26"},
        ZoritRun{
            .name = "VerifyTheSame",
            .args = {"-p", "{port}", "verify", "-c", "1", "{file}", "--decimal-separator", "."},
            .file = FileWith(11, "CH4"),
            .received = "03:0:26"},
        ZoritRun{.name = "VerifyListsEachDifferentRow",
                 .args = {"-p", "{port}", "verify", "-c", "2", "-"},
                 .file = GoodFile(),
                 .fileOnStandardInput = true,
                 .status = 1,
                 .errHas = "row 8 'Время нагрева, мс': file '250', device '0'\nrow 9 ",
                 .received = "03:32:26"},
        ZoritRun{
            .name = "VerifyRefusesABadFile",
            .args = {"-p", "{port}", "verify", "-c", "1", "{file}", "--decimal-separator", "."},
            .file = FileWith(2, "abc"),
            .status = 2,
            .errHas = "row 2 'Период изм., сек': 'abc' is not a valid integer value"},
        ZoritRun{.name = "GetRowsInTheOrderAsked",
                 .args = {"-p", "{port}", "get", "-c", "1", "Время нагрева, мс", "Название"},
                 .out = "Время нагрева, мс\t250\nНазвание\tCH4\n",
                 .received = "03:0:26"},
        ZoritRun{.name = "GetUnknownKey",
                 .args = {"-p", "{port}", "get", "-c", "1", "Название", "Нет такого"},
                 .status = 2,
                 .errHas = "unknown key 'Нет такого'"},
        ZoritRun{
            .name = "SetReadsChangesWritesAndReadsBack",
            .args = {"-p", "{port}", "set", "-c", "2", "Время нагрева, мс=300", "Название=Мет"},
            .received = "03:32:26 10:32:26 03:32:26",
            .after =
                [](sim::PtySlave& slave, const std::string&) {
                  // Read by register number and not through the model's named fields, so a mistake
                  // in the field layout shared by zorit and the simulation cannot hide itself.
                  EXPECT_EQ(HoldingRegister(slave, 43), 300);
                  EXPECT_EQ(HoldingRegister(slave, 33), 2);  // as the channel held it
                  auto lock = slave.ModelLock();
                  EXPECT_EQ(slave.Model().Parameters(0).Name, "CH4");
                  EXPECT_EQ(slave.Model().Parameters(1).Name, "Мет");
                }},
        ZoritRun{.name = "SetRefusesABadText",
                 .args = {"-p", "{port}", "--decimal-separator", ".", "set", "-c", "1",
                          "Название=Мет", "Кал. конц.=abc"},
                 .status = 2,
                 .errHas = "row 9 'Кал. конц.': 'abc' is not a valid floating point value"},
        ZoritRun{.name = "SetRefusesAKeyTwice",
                 .args = {"-p", "{port}", "set", "-c", "1", "Время нагрева, мс=300", "Название=Мет",
                          "Время нагрева, мс=400"},
                 .status = 2,
                 .errHas = "the key 'Время нагрева, мс' is given twice; nothing was sent"},
        ZoritRun{.name = "SetNotKept",
                 .args = {"-p", "{port}", "set", "-c", "2", "Время нагрева, мс=250"},
                 .device = Device::KeepsAValue,
                 .status = 1,
                 .errHas = "channel 2 kept another value: row 8 'Время нагрева, мс' was written "
                           "'250' and reads back '0'",
                 .received = "03:32:26 10:32:26 03:32:26"},
        ZoritRun{.name = "RefusedNotJson",
                 .args = {"-p", "{port}", "write", "-c", "1", "{file}"},
                 .file = "Тип канала=1\n",
                 .status = 2,
                 .errHas = "not a JSON file"},
        ZoritRun{.name = "RefusedUnknownKey",
                 .args = {"-p", "{port}", "write", "-c", "1", "{file}"},
                 .file = Replaced(GoodFile(), "Ниж. порог 2", "Ниж. порог 3"),
                 .status = 2,
                 .errHas = "row 6: unknown key 'Ниж. порог 3'"},
        ZoritRun{
            .name = "RefusedMissingRow",
            .args = {"-p", "{port}", "write", "-c", "1", "{file}"},
            .file = Replaced(
                GoodFile(),
                "    {\n      \"key\": \"Округление\",\n      \"text\": \"0.05\"\n    },\n", ""),
            .status = 2,
            .errHas = "row 12: the key 'Округление' is missing"},
        ZoritRun{.name = "RefusedOtherFormat",
                 .args = {"-p", "{port}", "write", "-c", "1", "{file}"},
                 .file = Replaced(GoodFile(), "zorit-parameters", "zorit-recording"),
                 .status = 2,
                 .errHas = "not a parameter file"},
        ZoritRun{.name = "RefusedNumberTooLargeInARow",
                 .args = {"-p", "{port}", "write", "-c", "1", "{file}"},
                 .file = Replaced(GoodFile(), "\"text\": \"2.5\"", "\"text\": 1e999"),
                 .status = 2,
                 .errHas = "params.json: row 9: a number out of range (number overflow parsing "
                           "'1e999')"},
        ZoritRun{.name = "RefusedNumberTooLargeInTheHeader",
                 .args = {"-p", "{port}", "write", "-c", "1", "{file}"},
                 .file = Replaced(GoodFile(), "\"version\": 1", "\"version\": 1e400"),
                 .status = 2,
                 .errHas = "params.json: a number out of range (number overflow parsing '1e400')"},
        ZoritRun{.name = "RefusedMemberTwice",
                 .args = {"-p", "{port}", "write", "-c", "1", "{file}"},
                 .file = Replaced(GoodFile(), "\"text\": \"250\"",
                                  "\"text\": \"250\", \"text\": \"300\""),
                 .status = 2,
                 .errHas = "params.json: row 8: the member \"text\" comes twice"},
        ZoritRun{.name = "RefusedIntegerText",
                 .args = {"-p", "{port}", "write", "-c", "1", "{file}", "--decimal-separator", "."},
                 .file = FileWith(2, "abc"),
                 .status = 2,
                 .errHas = "row 2 'Период изм., сек': 'abc' is not a valid integer value"},
        ZoritRun{.name = "RefusedFloatWithTheOtherSeparator",
                 .args = {"-p", "{port}", "write", "-c", "1", "{file}", "--decimal-separator", "."},
                 .file = FileWith(9, "2,5"),
                 .status = 2,
                 .errHas = "row 9 'Кал. конц.': '2,5' is not a valid floating point value"},
        ZoritRun{.name = "RefusedFloatQuotedAsTyped",
                 .args = {"-p", "{port}", "write", "-c", "1", "{file}", "--decimal-separator", ","},
                 .file = FileWith(9, "2,5"),
                 .status = 2,
                 .errHas = "row 9 'Кал. конц.': '2,5' is not a valid floating point value"},
        ZoritRun{.name = "RefusedFloatOverflow",
                 .args = {"-p", "{port}", "write", "-c", "1", "{file}", "--decimal-separator", "."},
                 .file = FileWith(12, "1E39"),
                 .status = 2,
                 .errHas = "row 12 'Округление': Floating point overflow"},
        ZoritRun{.name = "RefusedMissingFileEvenWithoutAPort",
                 .args = {"-p", "/dev/zorit-no-such-port", "write", "-c", "1", "{file}.missing"},
                 .status = 2,
                 .errHas = "params.json.missing: No such file or directory"},
        ZoritRun{.name = "WriteRefusesAFileOverOneMebibyte",
                 .args = {"-p", "{port}", "write", "-c", "1", "{file}"},
                 .file = GoodFile() + std::string(1024 * 1024, ' '),
                 .status = 2,
                 .errHas = "params.json is larger than 1 MiB, too large for a parameter file; "
                           "nothing was sent"},
        ZoritRun{.name = "WriteTerminatedWhileWaitingForItsFile",
                 .args = {"-p", "{port}", "write", "-c", "1", "{file}"},
                 .fileIsAFifo = true,
                 .status = 143,
                 .errHas = "interrupted while reading",
                 .signal = SIGTERM},
        ZoritRun{.name = "WriteHungUpWhileWaitingForItsFile",
                 .args = {"-p", "{port}", "write", "-c", "1", "{file}"},
                 .fileIsAFifo = true,
                 .status = 129,
                 .errHas = "interrupted while reading",
                 .signal = SIGHUP},
        ZoritRun{
            .name = "PollThreeRoundsToCsv",
            .args = {"-p", "{port}", "poll", "--count", "3", "--interval", "0", "--csv", "{file}"},
            .received = kThreeRounds,
            .after =
                [](sim::PtySlave&, const std::string& dir) {
                  ExpectThreeGoodRounds(ReadWhole(dir + "/params.json"));
                }},
        ZoritRun{.name = "PollOnAMissingPortKeepsTheRecording",
                 .args = {"-p", "/dev/zorit-no-such-port", "poll", "--csv", "{file}"},
                 .file = kEarlierRecording,
                 .status = 3,
                 .errHas = "no such port",
                 .after =
                     [](sim::PtySlave&, const std::string& dir) {
                       // Byte for byte the same: a run that cannot open its port may neither cut
                       // the recording short nor add to it.
                       EXPECT_EQ(ReadWhole(dir + "/params.json"), kEarlierRecording);
                     }},
        ZoritRun{
            .name = "PollAppendsToARecording",
            .args = {"-p", "{port}", "poll", "--count", "1", "--interval", "0", "--csv", "{file}"},
            .file = kEarlierRecording,
            .received = "03:0:26 03:32:26 04:0:14 04:32:14",
            .after =
                [](sim::PtySlave&, const std::string& dir) {
                  const std::string csv = ReadWhole(dir + "/params.json");
                  ASSERT_EQ(csv.substr(0, kEarlierRecording.size()), kEarlierRecording);
                  // What follows the old text must be data at once: with the header repeated there
                  // would be three records, not two.
                  const auto records = ParseCsv(csv.substr(kEarlierRecording.size()));
                  ASSERT_EQ(records.size(), 2u) << csv;
                  EXPECT_EQ(records[0][1], "1");
                  EXPECT_EQ(records[1][1], "2");
                }},
        // A line cut short by a full disk or a killed writer stays a line
        // of its own; the run's lines start on the next.
        ZoritRun{
            .name = "PollAppendsAfterACutLine",
            .args = {"-p", "{port}", "poll", "--count", "1", "--interval", "0", "--csv", "{file}"},
            .file = kEarlierRecording + kCutLine,
            .received = "03:0:26 03:32:26 04:0:14 04:32:14",
            .after =
                [](sim::PtySlave&, const std::string& dir) {
                  // The cut line has no end of its own, so the run must add a full CR LF before
                  // its first line.
                  ExpectOneRoundAfter(ReadWhole(dir + "/params.json"), kEarlierRecording + kCutLine,
                                      "\r\n");
                }},
        ZoritRun{
            .name = "PollAppendsAfterALineCutBetweenItsCrAndLf",
            .args = {"-p", "{port}", "poll", "--count", "1", "--interval", "0", "--csv", "{file}"},
            .file = kEarlierRecording + kCutLine + ",\r",
            .received = "03:0:26 03:32:26 04:0:14 04:32:14",
            .after =
                [](sim::PtySlave&, const std::string& dir) {
                  // Here the CR is already in the file, so a lone LF completes the pair; adding CR
                  // LF would leave a stray CR.
                  ExpectOneRoundAfter(ReadWhole(dir + "/params.json"),
                                      kEarlierRecording + kCutLine + ",\r", "\n");
                }},
        ZoritRun{
            .name = "PollOverwritesARecording",
            .args = {"-p", "{port}", "poll", "-n", "3", "-i", "0", "--csv", "{file}",
                     "--overwrite"},
            .file = kEarlierRecording,
            .received = kThreeRounds,
            .after =
                [](sim::PtySlave&, const std::string& dir) {
                  // The same seven records as for a new file, which proves that the earlier header
                  // and line are gone.
                  ExpectThreeGoodRounds(ReadWhole(dir + "/params.json"));
                }},
        ZoritRun{.name = "PollToAFullDisk",
                 .args = {"-p", "{port}", "poll", "-n", "1", "-i", "0", "--csv", "/dev/full"},
                 .status = 1,
                 .errHas = "cannot write /dev/full: ",
                 .received = "03:0:26 03:32:26"},
        ZoritRun{.name = "PollThreeRoundsToStandardOutput",
                 .args = {"-p", "{port}", "poll", "-n", "3", "-i", "200ms"},
                 .out = "(время,[^\n]*\r\n)([^\n]*,OK,[^\n]*\r\n){6}",
                 .outIsPattern = true,
                 .received = kThreeRounds},
        ZoritRun{.name = "PollOneChannel",
                 .args = {"-p", "{port}", "poll", "--channel", "2", "-n", "2", "-i", "0"},
                 .out = "(время,[^\n]*\r\n)([^\n]*,2,Окс,OK,[^\n]*\r\n){2}",
                 .outIsPattern = true,
                 .received = "03:32:26 04:32:14 04:32:14"},
        ZoritRun{.name = "PollInterruptedByCtrlC",
                 .args = {"-p", "{port}", "poll", "-i", "0"},
                 .status = 130,
                 .out = "(время,[^\n]*\r\n)([^\n]*,OK,[^\n]*\r\n)+",
                 .outIsPattern = true,
                 .errHas = "interrupted after",
                 .received = "03:0:26 03:32:26 (04:0:14 04:32:14 ?)+",
                 .signal = SIGINT,
                 .signalOnce = "03:0:26 03:32:26 04:0:14 04:32:14"},
        ZoritRun{.name = "PollTerminatedBetweenRounds",
                 .args = {"-p", "{port}", "poll", "-i", "10min"},
                 .status = 143,
                 .out = "(время,[^\n]*\r\n)([^\n]*,OK,[^\n]*\r\n){2}",
                 .outIsPattern = true,
                 .errHas = "interrupted after 1 round",
                 .received = "03:0:26 03:32:26 04:0:14 04:32:14",
                 .signal = SIGTERM,
                 .signalOnce = "03:0:26 03:32:26 04:0:14 04:32:14"},
        ZoritRun{.name = "PollHungUpBetweenRounds",
                 .args = {"-p", "{port}", "poll", "-i", "10min"},
                 .status = 129,
                 .out = "(время,[^\n]*\r\n)([^\n]*,OK,[^\n]*\r\n){2}",
                 .outIsPattern = true,
                 .errHas = "interrupted after 1 round",
                 .received = "03:0:26 03:32:26 04:0:14 04:32:14",
                 .signal = SIGHUP,
                 .signalOnce = "03:0:26 03:32:26 04:0:14 04:32:14"},
        ZoritRun{.name = "PollFlushesEachRound",
                 .args = {"-p", "{port}", "poll", "-i", "0", "--csv", "{file}"},
                 .status = 130,
                 .received = "03:0:26 03:32:26 (04:0:14 04:32:14 ?)+",
                 .signal = SIGINT,
                 // The first request of round 2: round 1 is in the file by then.
                 .signalOnce = "03:0:26 03:32:26 04:0:14 04:32:14 04:0:14",
                 .beforeSignal =
                     [](const std::string& dir) {
                       // Read while zorit is still polling: what is not flushed yet would be
                       // missing here, although it would be in the file after a clean end.
                       const auto records = ParseCsv(ReadWhole(dir + "/params.json"));
                       // At least three, the header and round 1, because lines of round 2 may have
                       // been written by the time the file is read.
                       ASSERT_GE(records.size(), 3u);
                       EXPECT_EQ(records[0], ParseCsv(MeasurementCsvHeader())[0]);
                       EXPECT_EQ(records[1][1], "1");
                       EXPECT_EQ(records[2][1], "2");
                     }},
        ZoritRun{.name = "PollEndsWhenTheCableIsPulled",
                 .args = {"-p", "{port}", "poll", "-i", "0"},
                 .status = 1,
                 .out = "(время,[^\n]*\r\n)([^\n]*,(OK|Error),[^\n]*\r\n)+",
                 .outIsPattern = true,
                 .errHas = "ttyZorit0: линия оборвана (адаптер отключён) after ",
                 .received = "03:0:26 03:32:26( 04:(0|32):14)+",
                 .cable = Cable::Pulled,
                 .cableOnce = "03:0:26 03:32:26 04:0:14 04:32:14"},
        ZoritRun{.name = "PollReconnectsWhenTheCableIsPluggedBack",
                 .args = {"-p", "{port}", "poll", "-i", "0", "--reconnect"},
                 .status = 130,
                 .out = "(время,[^\n]*\r\n)([^\n]*,(OK|Error),[^\n]*\r\n)+",
                 .outIsPattern = true,
                 .errHas = "ttyZorit0 is open again; polling goes on",
                 .received = "(04:(0|32):14 ?)+",
                 .signal = SIGINT,
                 // The reads that tell the device answers, then a whole round.
                 .signalOnce = "(04:(0|32):14 )*04:0:14 04:32:14",
                 .cable = Cable::PluggedBack,
                 .cableOnce = "03:0:26 03:32:26 04:0:14 04:32:14"},
        ZoritRun{.name = "PollReconnectNeverTakesAnotherTerminalUnderTheOldName",
                 .args = {"-p", "{port}", "poll", "-i", "0", "--reconnect"},
                 .status = 130,
                 .out = "(время,[^\n]*\r\n)([^\n]*,(OK|Error),[^\n]*\r\n)+",
                 .outIsPattern = true,
                 .errHas = "ttyZorit0: another device is there now; it is left alone",
                 .received = "03:0:26 03:32:26( 04:(0|32):14)+",
                 .signal = SIGINT,
                 .cable = Cable::NameTakenByAnotherTerminal,
                 .cableOnce = "03:0:26 03:32:26 04:0:14 04:32:14"},
        ZoritRun{.name = "ReadTerminated",
                 .args = {"-p", "{port}", "read", "-c", "1"},
                 .device = Device::Silent,
                 .status = 143,
                 .errHas = "zorit: interrupted",
                 .received = "03:0:26",
                 .signal = SIGTERM,
                 .signalOnce = "03:0:26"},
        ZoritRun{.name = "ReadHungUp",
                 .args = {"-p", "{port}", "read", "-c", "1"},
                 .device = Device::Silent,
                 .status = 129,
                 .errHas = "zorit: interrupted",
                 .received = "03:0:26",
                 .signal = SIGHUP,
                 .signalOnce = "03:0:26"},
        ZoritRun{.name = "CalibrateZeroAtOnce",
                 .args = {"-p", "{port}", "calibrate", "-c", "1", "zero"},
                 .out = "АЦП кал. нуля\t[0-9]+\n",
                 .outIsPattern = true,
                 .received = "03:0:26 10:16:1 03:0:26"},
        ZoritRun{.name = "CalibrateValueAtOnce",
                 .args = {"-p", "{port}", "calibrate", "-c", "1", "value"},
                 .out = "АЦП кал. знач.\t[0-9]+\n",
                 .outIsPattern = true,
                 .received = "03:0:26 10:17:1 03:0:26"},
        ZoritRun{.name = "CalibrateValue2OnChannel2AtOnce",
                 .args = {"-p", "{port}", "calibrate", "-c", "2", "value2"},
                 .out = "АЦП кал. знач.2\t[0-9]+\n",
                 .outIsPattern = true,
                 .received = "03:32:26 10:50:1 03:32:26"},
        ZoritRun{.name = "CalibrationPointThatDidNotMove",
                 .args = {"-p", "{port}", "calibrate", "-c", "1", "zero"},
                 .device = Device::CountsAtZero,
                 .status = 1,
                 .out = "АЦП кал. нуля\t620\n",
                 .errHas = "the calibration point did not change: 'АЦП кал. нуля' is still 620",
                 .received = "03:0:26 10:16:1 03:0:26"},
        ZoritRun{.name = "CalibrateZeroOnceSteady",
                 .args = {"-p", "{port}", "calibrate", "-c", "1", "zero", "--wait-stable", "1s",
                          "--interval", "250ms"},
                 .device = Device::Steady,
                 .out = "АЦП кал. нуля\t[0-9]+\n",
                 .outIsPattern = true,
                 .received = "(04:0:14 ){3,}03:0:26 10:16:1 03:0:26"},
        ZoritRun{.name = "CalibrateValueOnceSteady",
                 .args = {"-p", "{port}", "calibrate", "-c", "1", "value", "--wait-stable", "1s",
                          "--interval", "250ms", "--band", "0.01"},
                 .device = Device::Steady,
                 .out = "АЦП кал. знач.\t[0-9]+\n",
                 .outIsPattern = true,
                 .received = "(04:0:14 ){3,}03:0:26 10:17:1 03:0:26"},
        ZoritRun{.name = "CalibrateValue2OnceSteady",
                 .args = {"-p", "{port}", "calibrate", "-c", "1", "value2", "--wait-stable", "1s",
                          "--interval", "250ms", "--timeout", "20s"},
                 .device = Device::Steady,
                 .out = "АЦП кал. знач.2\t[0-9]+\n",
                 .outIsPattern = true,
                 .received = "(04:0:14 ){3,}03:0:26 10:18:1 03:0:26"},
        ZoritRun{.name = "CalibrationNeverSentWhileTheReadingDrifts",
                 .args = {"-p", "{port}", "calibrate", "-c", "1", "zero", "--wait-stable", "2s",
                          "--interval", "250ms", "--timeout", "3.5s"},
                 .device = Device::Ramping,
                 .status = 1,
                 .errHas = "did not settle within 3.5 s (меняется, отклонение +",
                 .received = "04:0:14( 04:0:14)+"},
        ZoritRun{.name = "CalibrationWaitOnASilentDevice",
                 .args = {"-p", "{port}", "calibrate", "-c", "1", "zero", "--wait-stable", "1s",
                          "--interval", "250ms", "--timeout", "1s"},
                 .device = Device::Silent,
                 .status = 1,
                 .errHas = "нет ответа; no steady reading within 1.0 s, nothing was sent",
                 .received = "04:0:14( 04:0:14)+"},
        ZoritRun{.name = "CalibrationWaitInterruptedByCtrlC",
                 .args = {"-p", "{port}", "calibrate", "-c", "1", "zero", "--wait-stable", "2s",
                          "--interval", "250ms"},
                 .device = Device::Ramping,
                 .status = 130,
                 .errHas = "interrupted while waiting for a steady reading; nothing was sent",
                 .received = "04:0:14( 04:0:14)*",
                 .signal = SIGINT,
                 .signalOnce = "04:0:14"},
        ZoritRun{.name = "CalibrationWaitTerminated",
                 .args = {"-p", "{port}", "calibrate", "-c", "1", "zero", "--wait-stable", "2s",
                          "--interval", "250ms"},
                 .device = Device::Ramping,
                 .status = 143,
                 .errHas = "interrupted while waiting for a steady reading; nothing was sent",
                 .received = "04:0:14( 04:0:14)*",
                 .signal = SIGTERM,
                 .signalOnce = "04:0:14"},
        ZoritRun{.name = "CalibrationWaitHungUp",
                 .args = {"-p", "{port}", "calibrate", "-c", "1", "zero", "--wait-stable", "2s",
                          "--interval", "250ms"},
                 .device = Device::Ramping,
                 .status = 129,
                 .errHas = "interrupted while waiting for a steady reading; nothing was sent",
                 .received = "04:0:14( 04:0:14)*",
                 .signal = SIGHUP,
                 .signalOnce = "04:0:14"},
        ZoritRun{.name = "MissingPort",
                 .args = {"-p", "/dev/zorit-no-such-port", "read", "-c", "1"},
                 .status = 3,
                 .errHas = "no such port: /dev/zorit-no-such-port"},
        ZoritRun{.name = "NotASerialPort",
                 .args = {"-p", "{file}", "read", "-c", "1"},
                 .file = GoodFile(),
                 .status = 3,
                 .errHas = "is not a serial port"},
        // Terminals that are no ports, each refused with what it is, not as busy.
        ZoritRun{.name = "PtyMultiplexerIsNoPort",
                 .args = {"-p", "/dev/ptmx", "read", "-c", "1"},
                 .status = 3,
                 .errHas = "/dev/ptmx is not a serial port"},
        ZoritRun{.name = "ControllingTerminalIsNoPort",
                 .args = {"-p", "/dev/tty", "read", "-c", "1"},
                 .status = 3,
                 .errHas = "/dev/tty is the terminal zorit runs in, not a serial port"},
        ZoritRun{.name = "BusyPort",
                 .args = {"-p", "{port}", "read", "-c", "1"},
                 .device = Device::HeldByAnother,
                 .status = 3,
                 .errHas = "the port is busy"},
        ZoritRun{.name = "DeviceDoesNotAnswer",
                 .args = {"-p", "{port}", "read", "-c", "2"},
                 .device = Device::Silent,
                 .status = 1,
                 .errHas = "чтение параметров, канал 2: нет ответа",
                 .received = "03:32:26"},
        ZoritRun{.name = "CalibrationNotAnswered",
                 .args = {"-p", "{port}", "calibrate", "-c", "1", "value"},
                 .device = Device::SilentToWrites,
                 .status = 1,
                 .errHas = "калибровка по значению, канал 1: нет ответа",
                 .received = "03:0:26 10:17:1"},
        ZoritRun{
            .name = "PollsNotAnswered",
            .args = {"-p", "{port}", "poll", "-n", "1", "-i", "0"},
            .device = Device::Silent,
            .status = 1,
            .out =
                "(время,[^\n]*\r\n)([^\n]*,1,,Error,,,,,,,,,,\r\n)([^\n]*,2,,Error,,,,,,,,,,\r\n)",
            .outIsPattern = true,
            .errHas = "2 of 2 polls failed",
            .received = "03:0:26 03:32:26 04:0:14 04:32:14"},
        // Output that cannot be written ends the run with exit status 1 and
        // the reason; the device was read all the same.
        ZoritRun{.name = "ReadToAFullDisk",
                 .args = {"-p", "{port}", "read", "-c", "1"},
                 .shell = R"("$@" >/dev/full)",
                 .status = 1,
                 .errHas = "zorit: cannot write standard output: No space left on device",
                 .received = "03:0:26"},
        ZoritRun{.name = "ReadAsAFileToAFullDisk",
                 .args = {"-p", "{port}", "read", "-c", "2", "--json"},
                 .shell = R"("$@" >/dev/full)",
                 .status = 1,
                 .errHas = "zorit: cannot write standard output: No space left on device",
                 .received = "03:32:26"},
        ZoritRun{.name = "GetToAFullDisk",
                 .args = {"-p", "{port}", "get", "-c", "1", "Название"},
                 .shell = R"("$@" >/dev/full)",
                 .status = 1,
                 .errHas = "zorit: cannot write standard output: No space left on device",
                 .received = "03:0:26"},
        ZoritRun{.name = "HelpToAFullDisk",
                 .args = {"read", "--help"},
                 .shell = R"("$@" >/dev/full)",
                 .status = 1,
                 .errHas = "zorit: cannot write standard output: No space left on device"},
        // A reader that has had enough ends the run quietly, with status 0.
        ZoritRun{.name = "PollIntoAPipeItsReaderCloses",
                 .args = {"-p", "{port}", "poll", "-i", "0"},
                 .shell = R"("$@" | head -c 10; exit "${PIPESTATUS[0]}")",
                 .out = "время",
                 .errLacks = "zorit",
                 .received = "03:0:26 03:32:26( 04:0:14 04:32:14)+"},
        ZoritRun{.name = "PollOfOneChannelIntoAPipeItsReaderCloses",
                 .args = {"-p", "{port}", "poll", "-i", "0", "-c", "2"},
                 .shell = R"("$@" | head -n 3; exit "${PIPESTATUS[0]}")",
                 .out = "(время,[^\n]*\r\n)([^\n]*,2,Окс,OK,[^\n]*\r\n){2}",
                 .outIsPattern = true,
                 .errLacks = "zorit",
                 .received = "03:32:26( 04:32:14)+"},
        // Keys and texts come back in messages with their control
        // characters shown, never sent to the terminal.
        ZoritRun{.name = "UnknownKeyWithAnEscapeSequence",
                 .args = {"-p", "{port}", "get", "-c", "1", "Наз\x1b[2Jвание"},
                 .status = 2,
                 .errHas = "unknown key 'Наз\\e[2Jвание'",
                 .errLacks = "\x1b"},
        ZoritRun{.name = "SetTextWithACarriageReturn",
                 .args = {"-p", "{port}", "set", "-c", "1", "Время нагрева, мс=1\r\x7f"},
                 .status = 2,
                 .errHas = "row 8 'Время нагрева, мс': '1\\r\\x7F' is not a valid integer value",
                 .errLacks = "\r"},
        ZoritRun{.name = "NotAnAssignmentWithAC1Control",
                 .args = {"-p", "{port}", "set", "-c", "1", "Название\xc2\x9b"},
                 .status = 2,
                 .errHas = "not KEY=TEXT: 'Название\\u009B'",
                 .errLacks = "\xc2\x9b"},
        ZoritRun{.name = "FileKeyWithAnEscape",
                 .args = {"-p", "{port}", "write", "-c", "1", "{file}"},
                 .file = Replaced(GoodFile(), "Ниж. порог 2", "Ниж. порог 2\\u001b[31m"),
                 .status = 2,
                 .errHas = "row 6: unknown key 'Ниж. порог 2\\e[31m'",
                 .errLacks = "\x1b"},
        ZoritRun{.name = "UnknownCommandWithABackspace",
                 .args = {"-p", "{port}", "rea\bd", "-c", "1"},
                 .status = 2,
                 .errHas = "unknown command 'rea\\x08d'",
                 .errLacks = "\b"},
        ZoritRun{.name = "BadChannelWithAnEscape",
                 .args = {"-p", "{port}", "read", "-c", "1\x1b[2J"},
                 .status = 2,
                 .errHas = "--channel: 1\\e[2J",
                 .errLacks = "\x1b"},
        ZoritRun{.name = "NoSuchChannel",
                 .args = {"-p", "{port}", "read", "-c", "3"},
                 .status = 2,
                 .errHas = "--channel"},
        ZoritRun{.name = "NoSuchCalibration",
                 .args = {"-p", "{port}", "calibrate", "-c", "1", "span"},
                 .status = 2,
                 .errHas = "span"},
        ZoritRun{.name = "PortFromTheEnvironment",
                 .args = {"--decimal-separator", ",", "read", "-c", "1"},
                 .portFromEnvironment = true,
                 .out = kChannel1Table,
                 .received = "03:0:26"},
        ZoritRun{
            .name = "NoPortAtAll", .args = {"read", "-c", "1"}, .status = 2, .errHas = "no port"},
        ZoritRun{
            .name = "Ports", .args = {"ports"}, .out = "([A-Za-z0-9]+\n)*", .outIsPattern = true},
        ZoritRun{.name = "PortsWithTheirStableNames",
                 .args = {"ports", "--long"},
                 .out = "([A-Za-z0-9]+(\t/dev/serial/by-id/[^\t\n]+)*\n)*",
                 .outIsPattern = true},
        ZoritRun{.name = "CalibrateHelp",
                 .args = {"calibrate", "--help"},
                 .out = "Send a calibration command[^\\n]*\\nUsage: zorit calibrate "
                        "[\\s\\S]*--wait-stable[\\s\\S]*",
                 .outIsPattern = true},
        ZoritRun{.name = "NoSubcommand", .args = {"-p", "{port}"}, .status = 2},
        ZoritRun{.name = "Version",
                 .args = {"--version"},
                 .out = std::string("zorit ") + ZORIT_VERSION + "\n"},
        ZoritRun{.name = "UnknownCommand",
                 .args = {"-p", "{port}", "frobnicate", "-c", "1"},
                 .status = 2,
                 .errHas = "unknown command 'frobnicate'"},
        ZoritRun{.name = "NoPollsAtAll",
                 .args = {"-p", "{port}", "poll", "--count", "0"},
                 .status = 2,
                 .errHas = "--count: not a whole number of 1 or more: 0"},
        ZoritRun{.name = "BandNotANumber",
                 .args = {"-p", "{port}", "calibrate", "-c", "1", "zero", "--wait-stable", "1s",
                          "--band", "nan", "--timeout", "1s"},
                 .status = 2,
                 .errHas = "--band: not a number of 0 or more: nan"},
        ZoritRun{.name = "NoTimeToSettle",
                 .args = {"-p", "{port}", "calibrate", "-c", "1", "zero", "--wait-stable", "0"},
                 .status = 2,
                 .errHas = "--wait-stable: not a duration longer than 0: 0"}),
    [](const ::testing::TestParamInfo<ZoritRun>& info) { return std::string(info.param.name); });

// The way a production line clones a detector: read as a file, then written
// back, on one machine or between machines with different separators.
struct RoundTripSeparators {
  // Used as the test's name, while the two fields below go into the command line as they stand.
  const char* name;
  const char* read;
  const char* write;
};

void PrintTo(const RoundTripSeparators& separators, std::ostream* os) {
  *os << separators.name;
}

// Holds nothing itself; each test makes its own device, so one round trip cannot prepare the
// ground for the next.
class ZoritRoundTrip : public ::testing::TestWithParam<RoundTripSeparators> {};

// Compares the bytes on the wire with those the device held before the read, so a value that lost
// a digit on its way through text shows up. The separator of the reading run must leave no mark in
// the file, or the CommaToPoint case would fail.
TEST_P(ZoritRoundTrip, ReadAsAFileThenWrittenSendsTheSameBlock) {
  const RoundTripSeparators& separators = GetParam();
  sim::PtySlave slave;
  ParamImage before;
  {
    auto lock = slave.ModelLock();
    // The index counts from 0, so 1 is the channel 2 that the commands below name.
    before = slave.Model().ParamImageOf(1);
  }
  const std::string file = ::testing::TempDir() + "zorit-round-trip-" + std::to_string(::getpid());
  const std::string zorit = std::string(ZORIT_PROGRAM) + " -p " + slave.PortPath();
  // The && keeps a failed read from being followed by a write of an incomplete file, and the exit
  // status checked is then that of the read.
  const auto result = RunChild(
      {"sh", "-c",
       zorit + " --decimal-separator " + separators.read + " read -c 2 --json > " + file + " && " +
           zorit + " --decimal-separator " + separators.write + " write -c 2 " + file},
      kRunLimit);
  // Before the ASSERT, so a failed run does not leave the file behind.
  std::filesystem::remove(file);
  ASSERT_EQ(result.exitCode, 0) << result.err;

  // Each run reads the block first: the write goes out only once the device
  // answered in time.
  const auto requests = slave.Requests();
  // Guards the index below: the third request, number 2, is the write only if the list is exactly
  // this.
  ASSERT_EQ(Summaries(slave), "03:32:26 03:32:26 10:32:26 03:32:26");
  ParamImage sent{};
  // Seven bytes come before the data of a Write Multiple Registers request: address, function, two
  // for the first register, two for the count and one for the byte count. The checksum after the
  // data is not copied.
  std::copy_n(requests[2].begin() + 7, sent.size(), sent.begin());
  ParamImage expected = before;
  // Three calibration command registers of two bytes each make 6. The write sends them as zero so
  // that cloning a device does not start a calibration.
  std::fill_n(expected.begin() + 2 * kCalZeroCommandRegister, 6, 0);  // commands are sent as 0
  EXPECT_EQ(sent, expected);
}

INSTANTIATE_TEST_SUITE_P(Separators, ZoritRoundTrip,
                         ::testing::Values(RoundTripSeparators{"CommaToComma", ",", ","},
                                           RoundTripSeparators{"PointToPoint", ".", "."},
                                           RoundTripSeparators{"CommaToPoint", ",", "."}),
                         [](const ::testing::TestParamInfo<RoundTripSeparators>& info) {
                           return std::string(info.param.name);
                         });

// A standard descriptor the caller left closed, and a run that writes to it.
struct ClosedDescriptor {
  const char* name;
  // A redirection such as >&- closes the descriptor before zorit starts. POSIX gives a newly
  // opened file the lowest free number, so the port could become descriptor 1 or 2 and take what
  // is meant for the output.
  const char* shell;  // bash, "$@" standing for zorit and its arguments
  // Each case has to read channel 1's parameters and nothing else, as the line answers that one
  // request.
  std::vector<std::string> args;
};

void PrintTo(const ClosedDescriptor& c, std::ostream* os) {
  *os << c.name;
}

class ZoritWithAClosedDescriptor : public ::testing::TestWithParam<ClosedDescriptor> {};

// The simulated device's block served on a line that keeps every byte it
// gets: the run's request, answered, must be all that reaches the device,
// not the table or the trace written onto the port that took the closed
// descriptor's number.
TEST_P(ZoritWithAClosedDescriptor, SendsTheDeviceNothingButItsRequest) {
  const ClosedDescriptor& c = GetParam();
  testing::PtyPair line;
  sim::DeviceModel model;
  // The read of channel 1's block: device address 1, function 3, from register 0, 0x1A = 26
  // registers, then the Modbus checksum, low byte first.
  const testing::Bytes request = {0x01, 0x03, 0x00, 0x00, 0x00, 0x1A, 0xC4, 0x01};
  // The simulation builds the reply, so it carries a real block and a matching checksum; an empty
  // result would mean that the request above was not accepted.
  const auto reply = sim::ServeRequest(model, request);
  ASSERT_TRUE(reply.has_value());
  // Set waiting before the run starts, because RunChild blocks until zorit has ended and the reply
  // is needed before that.
  auto answered = testing::AnswerOnce(line, request.size(), *reply);

  std::vector<std::string> argv = {"bash",        "-c", c.shell,        "bash",
                                   ZORIT_PROGRAM, "-p", line.PortPath()};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const auto result = RunChild(argv, kRunLimit);

  // First the request itself, exactly 8 bytes as expected. Output written to the port ahead of it
  // would be caught here, output written after it by the count below.
  ASSERT_EQ(answered.get(), request);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const std::size_t more = line.Pending();
  // The message is built only when the check fails, so the bytes are taken from the line just in
  // that case and printed as text, which shows at a glance whether it was the table or the trace.
  EXPECT_EQ(more, 0u) << "after the request the device got: " << [&] {
    const auto bytes = line.Receive(more);
    return std::string(bytes.begin(), bytes.end());
  }();
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, ZoritWithAClosedDescriptor,
    ::testing::Values(
        ClosedDescriptor{"StandardOutput", R"("$@" >&-)", {"read", "-c", "1"}},
        ClosedDescriptor{"StandardOutputOfAFile", R"("$@" >&-)", {"read", "-c", "1", "--json"}},
        ClosedDescriptor{"StandardErrorUnderTrace", R"("$@" 2>&-)", {"--trace", "read", "-c", "1"}},
        ClosedDescriptor{"StandardOutputAndError",
                         R"("$@" >&- 2>&-)",
                         {"--trace", "get", "-c", "1", "Название"}}),
    [](const ::testing::TestParamInfo<ClosedDescriptor>& info) {
      return std::string(info.param.name);
    });

// A block the simulated device holds, with registers that its texts do not
// tell exactly, and the rows a set names.
struct SetCase {
  const char* name;
  // Counted from 1 as on the command line; the helpers below turn it into the model's index.
  int channel;
  std::function<void(ParamImage&)> held;  // changes to the channel's block as the sim starts it
  // The text must be just what the device's table shows for the value, "03.0" and not "3", because
  // the test compares the two as strings.
  std::vector<std::string> assignments;   // KEY=TEXT, point separator
};

void PrintTo(const SetCase& c, std::ostream* os) {
  *os << c.name;
}

// The channel's raw registers, command registers included.
ParamImage HeldImage(sim::PtySlave& slave, int channel) {
  // Returns a copy made under the lock, so the caller can keep it and compare it after the run has
  // changed the device.
  auto lock = slave.ModelLock();
  return slave.Model().ParamImageOf(channel - 1);
}

void PutHeldImage(sim::PtySlave& slave, int channel, const ParamImage& image) {
  std::vector<std::uint16_t> registers;
  for (std::size_t r = 0; r < kParamBlockRegisters; ++r) {
    // Registers travel high byte first: image bytes 0x01 and 0x2C become 0x012C, which is 300.
    registers.push_back(static_cast<std::uint16_t>(image[2 * r] << 8 | image[2 * r + 1]));
  }
  auto lock = slave.ModelLock();
  // The model's own write is used, at the channel's first register. It returns a reason when it
  // refuses, and the test would then compare against a block that was never stored. ASSERT leaves
  // this helper only, not the test that called it.
  ASSERT_FALSE(slave.Model().WriteHoldingRegisters(ChannelBase[channel - 1], registers));
}

void PutFloat(ParamImage& image, std::string_view field, float value) {
  // Looked up by the field's name, such as "CalConc", not by its caption. The value goes in as
  // bits and not as text, which lets a case hold numbers that no text would produce.
  PutSingleField(image, ParamRows()[RowOfField(ParamRows(), field)].reg, value);
}

// Finds the row by the exact caption, as an assignment spells it. An unknown caption is a mistake
// in the case, and the exception makes the test fail instead of checking some other row. The
// result refers to the row table and not to the argument, so a temporary caption will do.
const FieldSpec& RowOfCaption(std::string_view caption) {
  for (const FieldSpec& row : ParamRows()) {
    if (row.caption == caption) return row;
  }
  throw std::out_of_range("no row " + std::string(caption));
}

class ZoritSet : public ::testing::TestWithParam<SetCase> {};

// The device's block compared before and after, byte for byte: only the
// named rows' registers may differ, and those read back as their texts.
TEST_P(ZoritSet, ChangesOnlyTheNamedRowsRegisters) {
  // The block is prepared with awkward values, the run sets a few rows, and the block is read
  // again. A tool that converted all rows to text and back would pass on round values; these cases
  // are chosen so that it would not.
  const SetCase& c = GetParam();
  sim::PtySlave slave;
  ParamImage before = HeldImage(slave, c.channel);
  c.held(before);
  PutHeldImage(slave, c.channel, before);
  // Read back after the write, since the comparison must start from what the model really holds,
  // command registers included, and not from what was handed to it.
  before = HeldImage(slave, c.channel);
  // 3 - channel swaps the two: 1 gives 2 and 2 gives 1.
  const ParamImage otherBefore = HeldImage(slave, 3 - c.channel);

  std::vector<std::string> argv = {
      ZORIT_PROGRAM, "-p", slave.PortPath(),         "--decimal-separator", ".",
      "set",         "-c", std::to_string(c.channel)};
  argv.insert(argv.end(), c.assignments.begin(), c.assignments.end());
  const auto result = RunChild(argv, kRunLimit);
  ASSERT_EQ(result.exitCode, 0) << result.err;

  const ParamImage after = HeldImage(slave, c.channel);
  // One flag per byte of the block, set for those the assignments are allowed to change.
  std::vector<bool> named(kParamImageBytes, false);
  for (const std::string& assignment : c.assignments) {
    // The first '=' splits key from text, so a caption containing one could not be used in a case.
    const std::size_t equals = assignment.find('=');
    const FieldSpec& field = RowOfCaption(assignment.substr(0, equals));
    // An integer takes one register; the floats and the four-character name take two.
    const unsigned registers = field.kind == FieldKind::Int16 ? 1 : 2;
    // 'Время нагрева, мс' is register 11 of the block and one register wide, so bytes 22 and 23
    // are marked.
    std::fill_n(named.begin() + 2 * field.reg, 2 * registers, true);
    EXPECT_EQ(FieldText(after, field, '.'), assignment.substr(equals + 1)) << field.caption;
  }
  for (std::size_t byte = 0; byte < kParamImageBytes; ++byte) {
    if (!named[byte]) {
      // Compared as bytes and not as numbers: -0.0 equals 0.0 and a NaN equals nothing, itself
      // included, so a comparison of floats would miss the first change and reject the second
      // value even when it was kept.
      EXPECT_EQ(after[byte], before[byte]) << "image byte " << byte;
    }
  }
  EXPECT_EQ(HeldImage(slave, 3 - c.channel), otherBefore) << "the other channel";
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ZoritSet,
    ::testing::Values(
        // "02.5" on the table; converted back it would be 2.5.
        SetCase{"FloatWithMoreDigitsThanItsMask",
                1,
                [](ParamImage& image) { PutFloat(image, "CalConc", 2.5123F); },
                {"Время нагрева, мс=300"}},
        SetCase{"FloatsOfBothMasksOnChannel2",
                2,
                [](ParamImage& image) {
                  // These three have more digits than their texts show, and the rows being set are
                  // a name and an integer, so any change in them could come only from a needless
                  // conversion.
                  PutFloat(image, "UpperThreshold1", 21.749F);
                  PutFloat(image, "Rounding", 0.0049F);
                  PutFloat(image, "CalConc2", 1e-7F);
                },
                {"Название=Мет", "Период изм., сек=5"}},
        // Bit patterns no text gives: minus zero shows as "00.0", a NaN's
        // payload as "NAN" (which does not convert at all).
        SetCase{"MinusZeroAndANanPayload",
                1,
                [](ParamImage& image) {
                  PutFloat(image, "LowerThreshold2", -0.0F);
                  // The pattern has all exponent bits set, the quiet bit and a payload of 0x1234.
                  // bit_cast carries it over unchanged, where a NaN made by the library would have
                  // no such payload to lose.
                  PutFloat(image, "UpperThreshold2", std::bit_cast<float>(0x7FC01234U));
                },
                {"Кал. конц.=03.0"}},
        // The name ends at its first zero byte; the bytes after it are kept.
        SetCase{"BytesAfterTheNamesEnd",
                2,
                [](ParamImage& image) {
                  // Two registers from here hold the name's four bytes. The first is zero, so the
                  // text is empty, yet 'A', 'C' and 'B' behind it must survive a set that does not
                  // name this row.
                  const unsigned r = ParamRows()[RowOfField(ParamRows(), "Name")].reg;
                  image[2 * r] = 0x00;
                  image[2 * r + 1] = 'A';
                  image[2 * r + 2] = 'C';
                  image[2 * r + 3] = 'B';
                },
                {"Время нагрева, мс=0", "АЦП кал. нуля=700"}}),
    [](const ::testing::TestParamInfo<SetCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorit
