#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>

#include "link/port_names.h"
#include "link/serial_port.h"

namespace zorit {

namespace {

using Clock = std::chrono::steady_clock;

constexpr speed_t kLineSpeed = B115200;

// A write of n bytes may take 2 ms per byte plus 2 ms; at 115200 baud the
// longest frame needs about 5 ms of that, so only a stuck line reaches it.
constexpr std::chrono::milliseconds kWriteTimePerByte{2};
constexpr std::chrono::milliseconds kWriteTimeConstant{2};

// Every input flag that could drop, change or stop a byte on its way in.
constexpr tcflag_t kInputProcessing = IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR |
                                      IGNCR | ICRNL | IUCLC | IXON | IXOFF | IXANY | IMAXBEL;
constexpr tcflag_t kOutputProcessing = OPOST | OLCUC | ONLCR | OCRNL | ONOCR | ONLRET | OFILL;
constexpr tcflag_t kLineDiscipline =
    ICANON | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOKE | ISIG | IEXTEN | TOSTOP;
// Character size, parity, stop bits, hardware flow control and hang-up on
// close: the fields a raw-mode helper leaves as the last user set them.
constexpr tcflag_t kControlFields = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL;
constexpr tcflag_t kControlWanted = CS8 | CREAD | CLOCAL;
constexpr tcflag_t kControlChecked = kControlFields | kControlWanted;

template <typename Call>
int RetryInterrupted(Call call) {
  int result = 0;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

bool IsTerminal(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && isatty(fd) == 1;
}

void Tell(OpenRefusal* refusal, OpenRefusal why) {
  if (refusal != nullptr) *refusal = why;
}

OpenRefusal RefusalOfError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
      return OpenRefusal::Missing;
    case EACCES:
    case EPERM:
    case EROFS:
      return OpenRefusal::NoPermission;
    case EBUSY:
      return OpenRefusal::Busy;
    default:
      return OpenRefusal::Failed;
  }
}

// The terminals of the kernel's auxiliary major number that are no port:
// /dev/tty stands for whatever terminal the process was started from, and
// every open of /dev/ptmx makes a new pseudo-terminal. Both are known by
// their device node, whatever path leads there.
constexpr unsigned kAuxiliaryTerminalMajor = 5;
constexpr unsigned kControllingTerminalMinor = 0;
constexpr unsigned kSystemConsoleMinor = 1;
constexpr unsigned kPtyMultiplexerMinor = 2;

// The virtual consoles, /dev/tty0 to /dev/tty63, share their major number
// with the on-board serial ports (/dev/ttyS0 is minor 64). "tty1" typed for
// "ttyS1" would otherwise put frames on the screen of a console.
constexpr unsigned kVirtualConsoleMajor = 4;
constexpr unsigned kFirstOnBoardPortMinor = 64;

bool IsConsole(const struct stat& node) {
  const unsigned number = major(node.st_rdev);
  const unsigned index = minor(node.st_rdev);
  return (number == kAuxiliaryTerminalMajor && index == kSystemConsoleMinor) ||
         (number == kVirtualConsoleMajor && index < kFirstOnBoardPortMinor);
}

// What a path can be refused for by its device node alone, before it is
// opened: opening a port raises its modem lines, opening /dev/ptmx makes a
// terminal, and a console is the system's screen, no line to a device.
std::optional<OpenRefusal> RefusalByNode(const struct stat& node) {
  if (!S_ISCHR(node.st_mode)) return OpenRefusal::NotASerialPort;
  if (major(node.st_rdev) == kAuxiliaryTerminalMajor) {
    if (minor(node.st_rdev) == kControllingTerminalMinor) return OpenRefusal::ControllingTerminal;
    if (minor(node.st_rdev) == kPtyMultiplexerMinor) return OpenRefusal::PtyMultiplexer;
  }
  if (IsConsole(node)) return OpenRefusal::NotASerialPort;
  return std::nullopt;
}

// The Unix 98 pseudo-terminals' slave ends, /dev/pts/N.
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;

bool IsPseudoTerminal(const struct stat& node) {
  return S_ISCHR(node.st_mode) && major(node.st_rdev) >= kFirstPtySlaveMajor &&
         major(node.st_rdev) <= kLastPtySlaveMajor;
}

std::int64_t NodeMade(const struct stat& node) {
  if (!IsPseudoTerminal(node)) return 0;
  constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
  return static_cast<std::int64_t>(node.st_ctim.tv_sec) * kNanosecondsPerSecond +
         node.st_ctim.tv_nsec;
}

bool IsNode(const struct stat& node, const PortIdentity& identity) {
  return node.st_rdev == identity.device && NodeMade(node) == identity.nodeMade;
}

// The terminal this process was started from, reached by its own name
// (/dev/pts/3, say): a terminal answers with a session only to the members
// of the session it controls.
bool IsOwnControllingTerminal(int fd) {
  const pid_t session = tcgetsid(fd);
  return session != -1 && session == getsid(0);
}

// The terminal settings each open port had before OpenPort changed them,
// put back when it closes. By descriptor: the descriptor stands for the
// open port in every call of this layer.
class SavedTerminalSettings {
 public:
  void Keep(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return;
    const std::scoped_lock lock(mutex_);
    saved_[fd] = settings;
  }

  // Hang-up included: a terminal whose line is gone refuses, and nothing is
  // left to put back then.
  void PutBack(int fd) {
    std::optional<termios> settings;
    {
      const std::scoped_lock lock(mutex_);
      if (const auto kept = saved_.find(fd); kept != saved_.end()) {
        settings = kept->second;
        saved_.erase(kept);
      }
    }
    if (settings) tcsetattr(fd, TCSANOW, &*settings);
  }

 private:
  std::mutex mutex_;
  std::map<int, termios> saved_;
};

SavedTerminalSettings& SavedSettings() {
  static SavedTerminalSettings saved;
  return saved;
}

// The advisory lock decides who holds the port. It belongs to this open of
// the port and dies with it, so it refuses a second open by another program
// and by this process alike, root included, and nobody once its holder is
// gone, however that holder ended. The kernel's exclusive mode is set as
// well, to keep out programs that do not lock; but it belongs to the
// terminal and outlives a holder that was killed while anything else kept
// the terminal open, so a mode found set without a live lock behind it is a
// leftover and refuses nothing.
bool TakeExclusiveUse(int fd) {
  if (RetryInterrupted([fd] { return flock(fd, LOCK_EX | LOCK_NB); }) != 0) return false;
  ioctl(fd, TIOCEXCL);
  return true;
}

termios RawLine(termios settings) {
  settings.c_iflag &= ~kInputProcessing;
  settings.c_oflag &= ~kOutputProcessing;
  settings.c_lflag &= ~kLineDiscipline;
  settings.c_cflag &= ~kControlFields;
  settings.c_cflag |= kControlWanted;
  cfsetispeed(&settings, kLineSpeed);
  cfsetospeed(&settings, kLineSpeed);
  return settings;
}

// A terminal accepts tcsetattr when any part of the request took, so what
// counts is what reads back.
bool LineSettingsHeld(const termios& wanted, const termios& actual) {
  return (actual.c_iflag & kInputProcessing) == (wanted.c_iflag & kInputProcessing) &&
         (actual.c_oflag & kOutputProcessing) == (wanted.c_oflag & kOutputProcessing) &&
         (actual.c_lflag & kLineDiscipline) == (wanted.c_lflag & kLineDiscipline) &&
         (actual.c_cflag & kControlChecked) == (wanted.c_cflag & kControlChecked) &&
         cfgetispeed(&actual) == cfgetispeed(&wanted) &&
         cfgetospeed(&actual) == cfgetospeed(&wanted);
}

bool ReadTimeoutsHeld(const termios& actual) {
  return actual.c_cc[VMIN] == 0 && actual.c_cc[VTIME] == 0;
}

template <typename Held>
bool ApplyAndConfirm(int fd, const termios& wanted, Held held) {
  if (RetryInterrupted([&] { return tcsetattr(fd, TCSANOW, &wanted); }) != 0) return false;
  termios actual{};
  return tcgetattr(fd, &actual) == 0 && held(actual);
}

bool ApplyLineSettings(int fd) {
  termios current{};
  if (tcgetattr(fd, &current) != 0) return false;
  const termios wanted = RawLine(current);
  return ApplyAndConfirm(fd, wanted,
                         [&](const termios& actual) { return LineSettingsHeld(wanted, actual); });
}

// The time-outs of the port: a read hands over what is waiting and returns
// at once (no minimum count, no inter-byte timer). Together with the
// non-blocking descriptor this stands in for the 2 ms read time-outs, as the
// transactions only read bytes already counted in the input queue.
bool ApplyReadTimeouts(int fd) {
  termios wanted{};
  if (tcgetattr(fd, &wanted) != 0) return false;
  wanted.c_cc[VMIN] = 0;
  wanted.c_cc[VTIME] = 0;
  return ApplyAndConfirm(fd, wanted, ReadTimeoutsHeld);
}

// A terminal without modem lines, such as a pseudo-terminal, refuses this;
// that leaves nothing to hold off.
void DropModemLines(int fd) {
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIC, &lines);
}

int RemainingMilliseconds(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until the port takes more output. False when the deadline passed or
// the line is gone (a pulled adapter or a closed pseudo-terminal hangs up).
bool WaitWritable(int fd, Clock::time_point deadline) {
  while (true) {
    const int timeout = RemainingMilliseconds(deadline);
    if (timeout == 0) return false;
    pollfd watch{fd, POLLOUT, 0};
    const int ready = poll(&watch, 1, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    if ((watch.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    return (watch.revents & POLLOUT) != 0;
  }
}

bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

// Never retried: after an interrupted close the descriptor is already gone
// on Linux and its number may belong to someone else.
void CloseDescriptor(PortDescriptor& slot) {
  close(slot);
  slot = kNoPort;
}

}  // namespace

namespace {

int RefuseUnopened(PortDescriptor& slot, OpenRefusal* refusal, OpenRefusal why) {
  slot = kNoPort;
  Tell(refusal, why);
  return kPortOpenFailed;
}

int RefuseOpened(PortDescriptor& slot, OpenRefusal* refusal, OpenRefusal why) {
  CloseDescriptor(slot);
  Tell(refusal, why);
  return kPortOpenFailed;
}

// OpenPort once the path's node passed: expected, when given, is the device
// node the port must be, looked at again on the open descriptor in case the
// name was re-pointed meanwhile.
int OpenNode(PortDescriptor& slot, const std::string& path, const PortIdentity* expected,
             OpenRefusal* refusal) {
  slot = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slot == kNoPort) return RefuseUnopened(slot, refusal, RefusalOfError(errno));
  struct stat node {};
  if (fstat(slot, &node) != 0) return RefuseOpened(slot, refusal, OpenRefusal::Failed);
  if (const auto refused = RefusalByNode(node)) return RefuseOpened(slot, refusal, *refused);
  if (expected != nullptr && !IsNode(node, *expected)) {
    return RefuseOpened(slot, refusal, OpenRefusal::OtherDevice);
  }
  // A FIFO or a plain file opens as well, and a FIFO would even hand each
  // request back with a valid CRC: nothing is written to what is no terminal.
  if (!IsTerminal(slot)) return RefuseOpened(slot, refusal, OpenRefusal::NotASerialPort);
  if (IsOwnControllingTerminal(slot)) {
    return RefuseOpened(slot, refusal, OpenRefusal::ControllingTerminal);
  }
  // The exclusive mode belongs to the terminal, not to this descriptor: when
  // someone else holds the port it is theirs, so it is left as it is.
  if (!TakeExclusiveUse(slot)) return RefuseOpened(slot, refusal, OpenRefusal::Busy);
  SavedSettings().Keep(slot);
  if (!ApplyLineSettings(slot)) {
    ClosePort(slot);
    Tell(refusal, OpenRefusal::SettingsRefused);
    return kPortSettingsRefused;
  }
  if (!ApplyReadTimeouts(slot)) {
    ClosePort(slot);
    Tell(refusal, OpenRefusal::TimeoutsRefused);
    return kPortTimeoutsRefused;
  }
  DropModemLines(slot);
  // Last, so nothing the device sent before or during the set-up is taken
  // for a reply.
  tcflush(slot, TCIOFLUSH);
  Tell(refusal, OpenRefusal::None);
  return kPortOpen;
}

// The node at path, or the refusal its absence gives.
std::optional<OpenRefusal> LookAtNode(const std::string& path, struct stat& node) {
  if (stat(path.c_str(), &node) != 0) return RefusalOfError(errno);
  return RefusalByNode(node);
}

}  // namespace

int OpenPort(PortDescriptor& slot, const std::string& path, OpenRefusal* refusal) {
  struct stat node {};
  if (const auto refused = LookAtNode(path, node)) return RefuseUnopened(slot, refusal, *refused);
  return OpenNode(slot, path, nullptr, refusal);
}

PortIdentity IdentifyPort(PortDescriptor port, const std::string& folder) {
  PortIdentity identity;
  struct stat node {};
  if (port == kNoPort || fstat(port, &node) != 0) return identity;
  identity.device = node.st_rdev;
  identity.nodeMade = NodeMade(node);
  std::error_code error;
  const std::filesystem::path stableFolder =
      folder.empty() ? kStablePortFolder : std::filesystem::path(folder);
  for (const auto& entry : std::filesystem::directory_iterator(stableFolder, error)) {
    struct stat linked {};
    if (stat(entry.path().c_str(), &linked) == 0 && S_ISCHR(linked.st_mode) &&
        linked.st_rdev == node.st_rdev) {
      identity.stableName = entry.path().string();
      break;
    }
  }
  return identity;
}

// A USB adapter plugged back may come up under another number, and its
// stable name follows it; a name without one (an on-board port, a
// pseudo-terminal) is taken only while it leads to the same device node, so
// another program's terminal that now answers to it, a new pseudo-terminal
// under the old number included, is never opened.
int ReopenPort(PortDescriptor& slot, const std::string& path, const PortIdentity& identity,
               OpenRefusal* refusal) {
  if (!identity.stableName.empty()) return OpenPort(slot, identity.stableName, refusal);
  struct stat node {};
  if (const auto refused = LookAtNode(path, node)) return RefuseUnopened(slot, refusal, *refused);
  if (identity.device == 0) return OpenNode(slot, path, nullptr, refusal);
  if (!IsNode(node, identity)) return RefuseUnopened(slot, refusal, OpenRefusal::OtherDevice);
  return OpenNode(slot, path, &identity, refusal);
}

void ClosePort(PortDescriptor& slot) {
  if (slot == kNoPort) return;
  SavedSettings().PutBack(slot);
  // The exclusive mode stays on a terminal that outlives this open (the far
  // end of a pseudo-terminal keeps it alive), so it is dropped explicitly.
  ioctl(slot, TIOCNXCL);
  CloseDescriptor(slot);
}

void WriteFrame(PortDescriptor port, std::span<const std::uint8_t> frame) {
  const auto deadline =
      Clock::now() + kWriteTimePerByte * static_cast<int>(frame.size()) + kWriteTimeConstant;
  std::size_t sent = 0;
  while (sent < frame.size()) {
    const ssize_t written = write(port, frame.data() + sent, frame.size() - sent);
    if (written > 0) {
      sent += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written == 0 || WouldBlock(errno)) {
      if (!WaitWritable(port, deadline)) return;
    } else {
      return;
    }
  }
}

std::optional<std::size_t> WaitingByteCount(PortDescriptor port) {
  int waiting = 0;
  if (ioctl(port, FIONREAD, &waiting) != 0 || waiting < 0) return std::nullopt;
  return static_cast<std::size_t>(waiting);
}

std::size_t ReadWaiting(PortDescriptor port, std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t count = read(port, buffer.data() + got, buffer.size() - got);
    if (count > 0) {
      got += static_cast<std::size_t>(count);
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return got;
}

// poll() reports a hang-up and an error whatever events were asked for.
LineLoss PortLost(PortDescriptor port) {
  if (port == kNoPort) return LineLoss::None;
  pollfd watch{port, 0, 0};
  if (RetryInterrupted([&] { return poll(&watch, 1, 0); }) <= 0) return LineLoss::None;
  if ((watch.revents & POLLHUP) != 0) return LineLoss::HangUp;
  if ((watch.revents & (POLLERR | POLLNVAL)) != 0) return LineLoss::IoError;
  return LineLoss::None;
}

void DiscardWaiting(PortDescriptor port) {
  tcflush(port, TCIFLUSH);
}

void SleepFully(std::chrono::milliseconds duration) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(duration - seconds);
  timespec left{static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace zorit
