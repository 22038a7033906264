// Opening, configuring, holding and closing the port, and writing to it.

#include "link/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "tests/link/pty_pair.h"

namespace zorit {
namespace {

using testing::Bytes;
using namespace std::chrono_literals;

// Something that is no descriptor of this process, so a slot left holding it
// shows that OpenPort did not write the slot.
constexpr PortDescriptor kStaleSlot = 7777;

int OpenGuarded(PortDescriptor& slot, const std::string& path) {
  auto opening = std::async(std::launch::async, [&] { return OpenPort(slot, path); });
  if (opening.wait_for(testing::kHangLimit) != std::future_status::ready) {
    ADD_FAILURE() << "OpenPort blocks on " << path;
    std::abort();
  }
  return opening.get();
}

// Bytes from the device end reach the terminal's queue on their own time;
// the count is looked at until it shows them.
void AwaitWaiting(int port, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + testing::kHangLimit;
  while (WaitingByteCount(port) != count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(WaitingByteCount(port), count);
}

bool IsOpenDescriptor(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

// The terminal's exclusive mode, which refuses opens by programs that take no
// lock (root excepted). It belongs to the terminal, not to one descriptor.
bool InExclusiveMode(int fd) {
  int exclusive = 0;
  EXPECT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
  return exclusive != 0;
}

class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "link-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~ScratchDirectory() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(OpenPort, RefusesWhatIsNoTerminalWithoutWritingOrBlocking) {
  ScratchDirectory scratch;
  const auto file = scratch.Path() / "plain";
  std::ofstream(file).close();
  const auto fifo = scratch.Path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A reader on the FIFO would see any request that got through.
  const int fifoReader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifoReader, 0);

  const struct {
    const char* what;
    std::string path;
    OpenRefusal refusal;
  } cases[] = {
      {"missing path", (scratch.Path() / "no-such-port").string(), OpenRefusal::Missing},
      {"regular file", file.string(), OpenRefusal::NotASerialPort},
      {"FIFO", fifo.string(), OpenRefusal::NotASerialPort},
      {"directory", scratch.Path().string(), OpenRefusal::NotASerialPort},
      {"character device that is no terminal", "/dev/null", OpenRefusal::NotASerialPort},
      // With or without a terminal behind it, /dev/tty is no port.
      {"the controlling terminal", "/dev/tty", OpenRefusal::ControllingTerminal},
      {"the pseudo-terminal multiplexer", "/dev/ptmx", OpenRefusal::PtyMultiplexer},
  };
  for (const auto& c : cases) {
    PortDescriptor slot = kStaleSlot;
    OpenRefusal refusal = OpenRefusal::None;
    auto opening = std::async(std::launch::async, [&] { return OpenPort(slot, c.path, &refusal); });
    ASSERT_EQ(opening.wait_for(testing::kHangLimit), std::future_status::ready) << c.what;
    EXPECT_EQ(opening.get(), kPortOpenFailed) << c.what;
    EXPECT_EQ(slot, kNoPort) << c.what;
    EXPECT_EQ(refusal, c.refusal) << c.what;
    EXPECT_FALSE(DescribeOpenRefusal(refusal).empty()) << c.what;
  }
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
  std::uint8_t byte = 0;
  EXPECT_LE(read(fifoReader, &byte, 1), 0) << "a request went into the FIFO";
  close(fifoReader);
}

// The consoles are known by their device node, so the test makes nodes of
// its own for them; nothing may open them.
TEST(OpenPort, ConsolesAreNoSerialPorts) {
  ScratchDirectory scratch;
  const struct {
    const char* what;
    unsigned major;
    unsigned minor;
  } consoles[] = {
      {"the system console", 5, 1},
      {"virtual console 1 (tty1 typed for ttyS1)", 4, 1},
      {"the last virtual console", 4, 63},
  };
  for (const auto& console : consoles) {
    const auto node =
        scratch.Path() / (std::to_string(console.major) + "-" + std::to_string(console.minor));
    if (mknod(node.c_str(), S_IFCHR | 0600, makedev(console.major, console.minor)) != 0) {
      GTEST_SKIP() << "no device nodes can be made here: " << std::strerror(errno);
    }
    PortDescriptor slot = kStaleSlot;
    OpenRefusal refusal = OpenRefusal::None;
    EXPECT_EQ(OpenPort(slot, node.string(), &refusal), kPortOpenFailed) << console.what;
    EXPECT_EQ(slot, kNoPort) << console.what;
    EXPECT_EQ(refusal, OpenRefusal::NotASerialPort) << console.what;
  }
}

TEST(OpenPort, SecondHandleOfThisProcessIsRefusedUntilTheFirstCloses) {
  testing::PtyPair line;
  PortDescriptor first = kNoPort;
  PortDescriptor second = kStaleSlot;
  ASSERT_EQ(OpenPort(first, line.PortPath()), kPortOpen);
  ASSERT_TRUE(InExclusiveMode(first));
  EXPECT_EQ(OpenPort(second, line.PortPath()), kPortOpenFailed);
  EXPECT_EQ(second, kNoPort);
  EXPECT_TRUE(IsOpenDescriptor(first)) << "the refused open must leave the holder alone";
  EXPECT_TRUE(InExclusiveMode(first)) << "the refused open must leave the holder alone";

  OpenRefusal refusal = OpenRefusal::None;
  EXPECT_EQ(OpenPort(second, line.PortPath(), &refusal), kPortOpenFailed);
  EXPECT_EQ(refusal, OpenRefusal::Busy);

  ClosePort(first);
  EXPECT_EQ(OpenPort(second, line.PortPath(), &refusal), kPortOpen);
  EXPECT_EQ(refusal, OpenRefusal::None);
  ClosePort(second);
}

// The other program here is a child process holding the port through the
// same call; the lock binds it even though the tests run as root.
TEST(OpenPort, PortHeldByAnotherProcessIsRefused) {
  testing::PtyPair line;
  int toParent[2];
  int toChild[2];
  ASSERT_EQ(pipe2(toParent, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(toChild, O_CLOEXEC), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PortDescriptor held = kNoPort;
    const auto status = static_cast<char>(OpenPort(held, line.PortPath()));
    [[maybe_unused]] auto sent = write(toParent[1], &status, 1);
    char release = 0;
    [[maybe_unused]] auto got = read(toChild[0], &release, 1);
    ClosePort(held);
    _exit(0);
  }
  close(toParent[1]);
  close(toChild[0]);

  pollfd watch{toParent[0], POLLIN, 0};
  ASSERT_EQ(
      poll(&watch, 1, static_cast<int>(std::chrono::milliseconds(testing::kHangLimit).count())), 1);
  char childStatus = -1;
  ASSERT_EQ(read(toParent[0], &childStatus, 1), 1);
  EXPECT_EQ(childStatus, kPortOpen);

  PortDescriptor slot = kStaleSlot;
  EXPECT_EQ(OpenPort(slot, line.PortPath()), kPortOpenFailed);
  EXPECT_EQ(slot, kNoPort);

  const char release = 1;
  EXPECT_EQ(write(toChild[1], &release, 1), 1);
  int childExit = 0;
  ASSERT_EQ(waitpid(child, &childExit, 0), child);
  close(toParent[0]);
  close(toChild[1]);

  EXPECT_EQ(OpenPort(slot, line.PortPath()), kPortOpen) << "the port is free once the holder ends";
  ClosePort(slot);
}

// A panel killed while connected (SIGKILL, or a logout's SIGTERM) never
// drops the kernel's exclusive mode, and while anything else keeps the
// terminal open (here the device end) the mode stays set. Its lock died with
// it, so the next panel opens the port. The kernel still refuses such an
// open to anyone but root before the port code runs, so this needs root.
TEST(OpenPort, PortOfAHolderKilledWhileConnectedOpensAgain) {
  if (geteuid() != 0) GTEST_SKIP() << "only root passes a leftover exclusive mode at open time";
  testing::PtyPair line;
  int toParent[2];
  ASSERT_EQ(pipe2(toParent, O_CLOEXEC), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PortDescriptor held = kNoPort;
    const auto status = static_cast<char>(OpenPort(held, line.PortPath()));
    [[maybe_unused]] auto sent = write(toParent[1], &status, 1);
    while (true) pause();
  }
  close(toParent[1]);
  pollfd watch{toParent[0], POLLIN, 0};
  ASSERT_EQ(
      poll(&watch, 1, static_cast<int>(std::chrono::milliseconds(testing::kHangLimit).count())), 1);
  char childStatus = -1;
  ASSERT_EQ(read(toParent[0], &childStatus, 1), 1);
  close(toParent[0]);
  ASSERT_EQ(childStatus, kPortOpen);

  PortDescriptor slot = kStaleSlot;
  EXPECT_EQ(OpenPort(slot, line.PortPath()), kPortOpenFailed) << "the live holder's lock refuses";
  EXPECT_EQ(slot, kNoPort);

  ASSERT_EQ(kill(child, SIGKILL), 0);
  int childExit = 0;
  ASSERT_EQ(waitpid(child, &childExit, 0), child);
  ASSERT_TRUE(WIFSIGNALED(childExit));
  const int observer = open(line.PortPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(observer, 0);
  EXPECT_TRUE(InExclusiveMode(observer)) << "the killed holder's exclusive mode should outlive it";
  close(observer);

  EXPECT_EQ(OpenPort(slot, line.PortPath()), kPortOpen);
  EXPECT_TRUE(InExclusiveMode(slot)) << "the new holder keeps out programs that do not lock";
  PortDescriptor second = kStaleSlot;
  EXPECT_EQ(OpenPort(second, line.PortPath()), kPortOpenFailed) << "and its own lock holds";
  ClosePort(slot);
}

// A program that set the kernel's exclusive mode and took no lock looks the
// same as a holder that died: the lock decides, so the port opens, and it
// is this open's exclusive mode afterwards.
TEST(OpenPort, ExclusiveModeWithoutALockRefusesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "only root passes another's exclusive mode at open time";
  testing::PtyPair line;
  const int other = open(line.PortPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(ioctl(other, TIOCEXCL), 0);

  PortDescriptor slot = kStaleSlot;
  EXPECT_EQ(OpenPort(slot, line.PortPath()), kPortOpen);
  EXPECT_TRUE(InExclusiveMode(slot));
  ClosePort(slot);
  close(other);
}

// The last user of the terminal left it as a login line with software and
// hardware flow control, 7 bits, even parity, two stop bits and 9600 baud.
void LeaveTerminalCooked(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios cooked{};
  ASSERT_EQ(tcgetattr(fd, &cooked), 0);
  cooked.c_iflag |= ICRNL | INLCR | IXON | IXOFF | IXANY | ISTRIP | INPCK | BRKINT | PARMRK;
  cooked.c_oflag |= OPOST | ONLCR;
  cooked.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  cooked.c_cflag &= ~CSIZE;
  cooked.c_cflag |= CS7 | PARENB | CSTOPB | CRTSCTS | HUPCL;
  cooked.c_cc[VMIN] = 1;
  cooked.c_cc[VTIME] = 5;
  cfsetispeed(&cooked, B9600);
  cfsetospeed(&cooked, B9600);
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &cooked), 0);
  close(fd);
}

termios SettingsOf(int fd) {
  termios settings{};
  EXPECT_EQ(tcgetattr(fd, &settings), 0);
  return settings;
}

class ConfiguredPort : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LeaveTerminalCooked(line_.PortPath()));
    const int observer = open(line_.PortPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(observer, 0);
    const termios left = SettingsOf(observer);
    close(observer);
    before_ = left;
    // A pseudo-terminal always keeps 8 bits without parity; everything else
    // the last user set must still be there for the open to undo.
    ASSERT_TRUE((left.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO) &&
                (left.c_iflag & (IXON | IXOFF | ICRNL)) == (IXON | IXOFF | ICRNL) &&
                (left.c_cflag & (CSTOPB | CRTSCTS | HUPCL)) == (CSTOPB | CRTSCTS | HUPCL) &&
                cfgetospeed(&left) == B9600)
        << "the cooked settings did not outlive their user";
    ASSERT_EQ(OpenPort(port_, line_.PortPath()), kPortOpen);
  }
  void TearDown() override { ClosePort(port_); }

  testing::PtyPair line_;
  PortDescriptor port_ = kNoPort;
  termios before_{};
};

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b) && a.c_cc[VMIN] == b.c_cc[VMIN] &&
         a.c_cc[VTIME] == b.c_cc[VTIME];
}

termios SettingsAt(const std::string& path) {
  const int observer = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(observer, 0) << path;
  const termios settings = SettingsOf(observer);
  close(observer);
  return settings;
}

// A terminal is never left raw: the settings it had come back at close.
TEST_F(ConfiguredPort, CloseGivesTheTerminalItsOwnSettingsBack) {
  ASSERT_FALSE(SameSettings(SettingsOf(port_), before_)) << "the open changed nothing";
  ClosePort(port_);
  EXPECT_TRUE(SameSettings(SettingsAt(line_.PortPath()), before_));
}

// The terminal the program was started from, reached by its own name, is
// refused before anything is set on it, as /dev/tty is. A child process
// takes a pseudo-terminal as its controlling terminal and tries both; its
// exit status says which check failed.
TEST(OpenPort, ControllingTerminalByItsOwnNameIsRefusedAndLeftAsItWas) {
  testing::PtyPair line;
  ASSERT_NO_FATAL_FAILURE(LeaveTerminalCooked(line.PortPath()));
  const termios before = SettingsAt(line.PortPath());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setsid() < 0) _exit(10);
    // Without O_NOCTTY a session leader's first terminal becomes its own.
    const int own = open(line.PortPath().c_str(), O_RDWR | O_CLOEXEC);
    if (own < 0 || tcgetsid(own) != getsid(0)) _exit(11);
    for (const std::string& path : {line.PortPath(), std::string("/dev/tty")}) {
      PortDescriptor slot = kNoPort;
      OpenRefusal refusal = OpenRefusal::None;
      if (OpenPort(slot, path, &refusal) != kPortOpenFailed) _exit(12);
      if (refusal != OpenRefusal::ControllingTerminal) _exit(13);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setsid, 11 no controlling terminal, 12 opened, "
                                       "13 another reason";
  EXPECT_TRUE(SameSettings(SettingsAt(line.PortPath()), before));
  EXPECT_EQ(line.Pending(), 0u) << "something was written to the terminal";
}

// The port taken back after a lost line must be the one that was open.
class PortReopen : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = scratch_.Path() / "ttyZorit0";
    stableNames_ = scratch_.Path() / "by-id";
    std::filesystem::create_directory(stableNames_);
  }

  void PointNameAt(const std::filesystem::path& name, const std::string& terminal) {
    std::filesystem::remove(name);
    std::filesystem::create_symlink(terminal, name);
  }

  // Opens the device's terminal under the name and keeps its identity.
  void ConnectThroughName() {
    PointNameAt(name_, device_.PortPath());
    PortDescriptor slot = kNoPort;
    ASSERT_EQ(OpenPort(slot, name_.string()), kPortOpen);
    identity_ = IdentifyPort(slot, stableNames_.string());
    ClosePort(slot);
  }

  int Reopen(PortDescriptor& slot, OpenRefusal& refusal) {
    return ReopenPort(slot, name_.string(), identity_, &refusal);
  }

  ScratchDirectory scratch_;
  std::filesystem::path name_;
  std::filesystem::path stableNames_;
  testing::PtyPair device_;
  PortIdentity identity_;
};

TEST_F(PortReopen, SameTerminalUnderTheNameIsTakenBack) {
  ConnectThroughName();
  EXPECT_NE(identity_.device, 0u);
  EXPECT_TRUE(identity_.stableName.empty());
  PortDescriptor slot = kNoPort;
  OpenRefusal refusal = OpenRefusal::Failed;
  EXPECT_EQ(Reopen(slot, refusal), kPortOpen);
  EXPECT_EQ(refusal, OpenRefusal::None);
  ClosePort(slot);
}

// Another program's terminal now answers to the name: it is not opened, so
// nothing is written to it and its settings stay as its user left them.
TEST_F(PortReopen, AnotherTerminalUnderTheNameIsRefusedUntouched) {
  ConnectThroughName();
  testing::PtyPair other;
  ASSERT_NO_FATAL_FAILURE(LeaveTerminalCooked(other.PortPath()));
  const termios before = SettingsAt(other.PortPath());
  PointNameAt(name_, other.PortPath());
  PortDescriptor slot = kStaleSlot;
  OpenRefusal refusal = OpenRefusal::None;
  EXPECT_EQ(Reopen(slot, refusal), kPortOpenFailed);
  EXPECT_EQ(slot, kNoPort);
  EXPECT_EQ(refusal, OpenRefusal::OtherDevice);
  EXPECT_TRUE(SameSettings(SettingsAt(other.PortPath()), before));
  EXPECT_EQ(other.Pending(), 0u);
}

std::int64_t CoarseClockNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A pseudo-terminal's number goes to the next pair made once its own pair is
// gone: that new terminal, another program's, is not the port that was open.
TEST(PortReopenOfAPseudoTerminal, NewPairUnderTheOldNumberIsAnotherPort) {
  auto gone = std::make_unique<testing::PtyPair>();
  const std::string path = gone->PortPath();
  PortDescriptor slot = kNoPort;
  ASSERT_EQ(OpenPort(slot, path), kPortOpen);
  const PortIdentity identity = IdentifyPort(slot);
  EXPECT_NE(identity.nodeMade, 0);
  // The kernel stamps a node with its coarse clock; a connected pair always
  // outlives the tick it was made in, and so does this one.
  const auto deadline = std::chrono::steady_clock::now() + testing::kHangLimit;
  while (CoarseClockNow() <= identity.nodeMade && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ClosePort(slot);
  gone.reset();
  testing::PtyPair next;
  if (next.PortPath() != path) GTEST_SKIP() << "another program took the number meanwhile";
  OpenRefusal refusal = OpenRefusal::None;
  EXPECT_EQ(ReopenPort(slot, path, identity, &refusal), kPortOpenFailed);
  EXPECT_EQ(refusal, OpenRefusal::OtherDevice);
  EXPECT_EQ(next.Pending(), 0u);
}

// A USB adapter plugged back may get another number; its stable name
// follows it, and the old name is no longer looked at.
TEST_F(PortReopen, StableNameIsFollowedToTheAdaptersNewNumber) {
  const auto stable = stableNames_ / "usb-Zorit_2V_A1B2C3-if00-port0";
  PointNameAt(stable, device_.PortPath());
  ConnectThroughName();
  EXPECT_EQ(identity_.stableName, stable.string());

  testing::PtyPair pluggedBack;
  PointNameAt(stable, pluggedBack.PortPath());
  std::filesystem::remove(name_);
  PortDescriptor slot = kNoPort;
  OpenRefusal refusal = OpenRefusal::Failed;
  EXPECT_EQ(Reopen(slot, refusal), kPortOpen);
  ClosePort(slot);

  std::filesystem::remove(stable);
  PointNameAt(name_, device_.PortPath());
  EXPECT_EQ(Reopen(slot, refusal), kPortOpenFailed) << "the adapter is not back";
  EXPECT_EQ(refusal, OpenRefusal::Missing);
}

TEST_F(ConfiguredPort, IsRaw115200EightNoneOneWithoutFlowControl) {
  const termios now = SettingsOf(port_);
  const struct {
    const char* flag;
    tcflag_t field;
    tcflag_t mask;
    tcflag_t wanted;
  } checks[] = {
      {"input processing", now.c_iflag,
       IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | INPCK, 0},
      {"software flow control", now.c_iflag, IXON | IXOFF | IXANY, 0},
      {"output processing", now.c_oflag, OPOST, 0},
      {"line editing, echo and signals", now.c_lflag, ICANON | ECHO | ECHOE | ISIG | IEXTEN, 0},
      {"8 data bits", now.c_cflag, CSIZE, CS8},
      {"no parity", now.c_cflag, PARENB, 0},
      {"one stop bit", now.c_cflag, CSTOPB, 0},
      {"no hardware flow control", now.c_cflag, CRTSCTS, 0},
      {"no hang-up on close", now.c_cflag, HUPCL, 0},
      {"receiver on, modem lines ignored", now.c_cflag, CREAD | CLOCAL, CREAD | CLOCAL},
  };
  for (const auto& check : checks) {
    EXPECT_EQ(check.field & check.mask, check.wanted) << check.flag;
  }
  EXPECT_EQ(cfgetispeed(&now), B115200);
  EXPECT_EQ(cfgetospeed(&now), B115200);
  EXPECT_EQ(now.c_cc[VMIN], 0);
  EXPECT_EQ(now.c_cc[VTIME], 0);
}

TEST_F(ConfiguredPort, ReadsReturnAtOnceAndTheDescriptorStaysInThisProgram) {
  const int status = fcntl(port_, F_GETFL);
  EXPECT_NE(status & O_NONBLOCK, 0);
  EXPECT_EQ(status & O_ACCMODE, O_RDWR);
  EXPECT_NE(fcntl(port_, F_GETFD) & FD_CLOEXEC, 0);

  auto reading = std::async(std::launch::async, [this] {
    std::array<std::uint8_t, 8> buffer{};
    return ReadWaiting(port_, buffer);
  });
  ASSERT_EQ(reading.wait_for(testing::kHangLimit), std::future_status::ready);
  EXPECT_EQ(reading.get(), 0u);
}

// Line feeds, carriage returns, the flow-control characters, end-of-file,
// delete and bytes with the top bit set are data like any other.
TEST_F(ConfiguredPort, BytesPassUnchangedBothWays) {
  const Bytes special{0x00, 0x0A, 0x0D, 0x11, 0x13, 0x1A, 0x7F, 0xFF};
  WriteFrame(port_, special);
  EXPECT_EQ(line_.Receive(special.size()), special);

  line_.Send(special);
  AwaitWaiting(port_, special.size());
  Bytes received(special.size() + 1);
  EXPECT_EQ(ReadWaiting(port_, received), special.size());
  received.resize(special.size());
  EXPECT_EQ(received, special);
  EXPECT_EQ(line_.Pending(), 0u) << "something was echoed back to the device";
}

// Whatever the device sent before the open is gone when the first exchange
// starts.
TEST(OpenPort, EmptiesTheInputQueue) {
  testing::PtyPair line;
  const int earlierUser = open(line.PortPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(earlierUser, 0);
  line.Send(Bytes{0x01, 0x04, 0x1C});
  AwaitWaiting(earlierUser, 3);

  PortDescriptor port = kNoPort;
  ASSERT_EQ(OpenPort(port, line.PortPath()), kPortOpen);
  EXPECT_EQ(WaitingByteCount(port), 0u);
  ClosePort(port);
  close(earlierUser);
}

TEST(ClosePort, ClosesOnceAndLeavesNoPort) {
  testing::PtyPair line;
  PortDescriptor slot = kNoPort;
  ASSERT_EQ(OpenPort(slot, line.PortPath()), kPortOpen);
  const int number = slot;
  ClosePort(slot);
  EXPECT_EQ(slot, kNoPort);
  EXPECT_FALSE(IsOpenDescriptor(number));

  // The freed number goes to the next open; a second close must not reach it.
  const int reuser = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reuser, 0);
  ClosePort(slot);
  EXPECT_TRUE(IsOpenDescriptor(reuser));
  close(reuser);
}

TEST(ClosePort, NoPortLeavesStandardInputAlone) {
  // Run without standard input, the lowest free number is 0 again.
  if (!IsOpenDescriptor(STDIN_FILENO)) {
    ASSERT_EQ(open("/dev/null", O_RDONLY), STDIN_FILENO);
  }
  PortDescriptor slot = kNoPort;
  ClosePort(slot);
  EXPECT_TRUE(IsOpenDescriptor(STDIN_FILENO));
  EXPECT_EQ(slot, kNoPort);
}

// The device end stops reading, so the terminal's output queue fills up.
void FillOutput(int port) {
  const std::array<std::uint8_t, 4096> filler{};
  while (write(port, filler.data(), filler.size()) > 0) {
  }
  ASSERT_EQ(errno, EAGAIN);
}

// A working line is not lost, whatever waits in its queue; a hang-up is seen
// without taking a byte, and a descriptor that names no open port is an error.
TEST(PortLost, TellsAHangUpAndAClosedDescriptorFromAWorkingLine) {
  EXPECT_EQ(PortLost(kNoPort), LineLoss::None);
  testing::PtyPair line;
  PortDescriptor port = kNoPort;
  ASSERT_EQ(OpenGuarded(port, line.PortPath()), kPortOpen);
  EXPECT_EQ(PortLost(port), LineLoss::None);
  line.Send(Bytes{0x01, 0x02});
  AwaitWaiting(port, 2);
  EXPECT_EQ(PortLost(port), LineLoss::None);

  line.HangUp();
  EXPECT_EQ(PortLost(port), LineLoss::HangUp);
  EXPECT_EQ(PortLost(port), LineLoss::HangUp) << "looking takes nothing away";
  ClosePort(port);

  int closed[2] = {-1, -1};
  ASSERT_EQ(pipe(closed), 0);
  close(closed[0]);
  close(closed[1]);
  EXPECT_EQ(PortLost(closed[0]), LineLoss::IoError);
}

TEST(WriteFrame, GivesUpOnAStuckLine) {
  testing::PtyPair line;
  PortDescriptor port = kNoPort;
  ASSERT_EQ(OpenPort(port, line.PortPath()), kPortOpen);
  ASSERT_NO_FATAL_FAILURE(FillOutput(port));

  const Bytes frame(61, 0x5A);
  auto writing = std::async(std::launch::async, [&] { WriteFrame(port, frame); });
  EXPECT_EQ(writing.wait_for(testing::kHangLimit), std::future_status::ready);
  writing.get();
  ClosePort(port);
}

// A full queue that drains again: the write waits for room and continues
// where the last partial write stopped, so the frame arrives whole.
TEST(WriteFrame, ContinuesAfterPartialWrites) {
  testing::PtyPair line;
  PortDescriptor port = kNoPort;
  ASSERT_EQ(OpenPort(port, line.PortPath()), kPortOpen);
  ASSERT_NO_FATAL_FAILURE(FillOutput(port));
  const std::size_t backlog = line.Pending();

  // Long enough that its time-out (2 ms a byte) leaves the drain ample time.
  Bytes frame(4000);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 31 + 7);
  auto drain = std::async(std::launch::async, [&] {
    Bytes all;
    while (true) {
      Bytes chunk = line.Receive(512, 500ms);
      if (chunk.empty()) return all;
      all.insert(all.end(), chunk.begin(), chunk.end());
    }
  });
  WriteFrame(port, frame);
  const Bytes received = drain.get();
  ASSERT_GE(received.size(), frame.size());
  EXPECT_GE(received.size(), backlog + frame.size());
  EXPECT_EQ(Bytes(received.end() - static_cast<std::ptrdiff_t>(frame.size()), received.end()),
            frame);
  ClosePort(port);
}

std::atomic<int> interruptions{0};
void CountInterruption(int) {
  interruptions.fetch_add(1);
}

// Signals that arrive without SA_RESTART cut a plain sleep short; the reply
// wait must last its whole time regardless.
TEST(SleepFully, LastsTheWholeTimeThroughSignals) {
  constexpr std::chrono::milliseconds kSleep{200};
  constexpr std::chrono::milliseconds kSignalInterval{10};
  struct sigaction counting {};
  counting.sa_handler = CountInterruption;
  sigemptyset(&counting.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &counting, &previous), 0);
  interruptions = 0;

  const pthread_t sleeper = pthread_self();
  std::atomic<bool> awake{false};
  std::thread interrupter([&] {
    while (!awake) {
      pthread_kill(sleeper, SIGUSR1);
      std::this_thread::sleep_for(kSignalInterval);
    }
  });
  const auto start = std::chrono::steady_clock::now();
  SleepFully(kSleep);
  const auto slept = std::chrono::steady_clock::now() - start;
  awake = true;
  interrupter.join();
  sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_GT(interruptions.load(), 1) << "the sleep was never interrupted";
  EXPECT_GE(slept, kSleep);
}

}  // namespace
}  // namespace zorit
