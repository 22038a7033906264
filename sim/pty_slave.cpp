#include "sim/pty_slave.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <optional>
#include <system_error>
#include <thread>

#include "sim/frame_splitter.h"
#include "sim/rtu_slave.h"

namespace zorit::sim {
namespace {

using Clock = std::chrono::steady_clock;

// The address another slave on the same RS-485 line answers from.
constexpr std::uint8_t kForeignAddress = 2;

// Stray bytes sent ahead of a reply. Their CRC register is not the initial
// 0xFFFF, so the CRC over them and the reply never matches the reply's own.
constexpr std::array<std::uint8_t, 3> kGarbage = {0x00, 0xFF, 0x5A};

bool IsRegisterWrite(const Frame& request) {
  return request.size() > 1 && (request[1] == 0x06 || request[1] == 0x10);
}

// A channel's register addresses start at its base, 32 for channel 2.
constexpr std::uint16_t kChannel2Base = ChannelBase[1];

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// A pseudo-terminal pair: the master end the slave serves, and the terminal
// end held open as well, so the master never reads a hang-up while the panel
// has the port closed between two sessions.
struct Pty {
  int master = -1;
  int heldTerminal = -1;
  std::string path;

  void Close() {
    CloseIfOpen(heldTerminal);
    CloseIfOpen(master);
  }
};

Pty OpenPty() {
  Pty pty;
  pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (pty.master < 0) {
    ThrowErrno("posix_openpt");
  }
  std::array<char, 128> name{};
  if (::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0 ||
      ::ptsname_r(pty.master, name.data(), name.size()) != 0) {
    const int error = errno;
    pty.Close();
    throw std::system_error(error, std::generic_category(), "pseudo-terminal set-up");
  }
  pty.path = name.data();
  // Binary frames must pass untouched: no echo, no line editing, no CR/LF.
  termios settings{};
  if (::tcgetattr(pty.master, &settings) == 0) {
    ::cfmakeraw(&settings);
    ::cfsetspeed(&settings, B115200);
    ::tcsetattr(pty.master, TCSANOW, &settings);
  }
  pty.heldTerminal = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.heldTerminal < 0) {
    const int error = errno;
    pty.Close();
    throw std::system_error(error, std::generic_category(), "open " + pty.path);
  }
  return pty;
}

// A new terminal never takes the name of the one just pulled, so whoever
// reconnects cannot mistake the new cable for the old one.
Pty OpenPtyNamedOtherThan(const std::string& oldPath) {
  Pty pty = OpenPty();
  if (pty.path != oldPath) {
    return pty;
  }
  Pty other = OpenPty();
  pty.Close();
  return other;
}

struct Outgoing {
  Clock::time_point due;
  Frame bytes;
};

// The function a confused slave answers with instead: the other read, and a
// multiple write answered as a single one (its echo has the same length).
std::uint8_t OtherFunctionThan(std::uint8_t function) {
  switch (function) {
    case 0x03:
      return 0x04;
    case 0x04:
      return 0x03;
    case 0x10:
      return 0x06;
    default:
      return function;
  }
}

// The reply with one byte of its head changed and a CRC that fits again.
Frame Rewritten(Frame reply, std::size_t at, std::uint8_t value) {
  reply.resize(reply.size() - 2);
  reply[at] = value;
  AppendCrc(reply);
  return reply;
}

Frame WithFault(Frame reply, Fault fault) {
  switch (fault) {
    case Fault::ForeignAddress:
      return Rewritten(std::move(reply), 0, kForeignAddress);
    case Fault::OtherFunction:
      return Rewritten(std::move(reply), 1, OtherFunctionThan(reply[1]));
    case Fault::BadCrc:
      reply.back() ^= 0xFF;
      break;
    case Fault::ShortReply:
      reply.resize(reply.size() / 2);
      break;
    case Fault::GarbageAhead:
      reply.insert(reply.begin(), kGarbage.begin(), kGarbage.end());
      break;
    default:
      break;
  }
  return reply;
}

void WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;  // the line is full or gone: the rest is lost, as on a wire
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
}

int PollTimeoutMs(std::optional<Clock::time_point> deadline, Clock::time_point now) {
  if (!deadline) {
    return -1;
  }
  if (*deadline <= now) {
    return 0;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
  return static_cast<int>(wait.count());
}

std::optional<Clock::time_point> Earliest(std::optional<Clock::time_point> a,
                                          std::optional<Clock::time_point> b) {
  if (!a) {
    return b;
  }
  if (!b) {
    return a;
  }
  return std::min(*a, *b);
}

}  // namespace

struct PtySlave::State {
  // Guards everything down to the model.
  mutable std::mutex mutex;
  std::condition_variable cableChanged;
  Pty pty;
  bool stop = false;
  bool pullRequested = false;
  Fault everyRequestFault = Fault::None;
  std::array<std::optional<Fault>, 2> channelFault{};
  std::optional<Fault> writeFault;
  std::optional<std::uint8_t> faultFunction;
  std::deque<Frame> requests;
  HeldReplyRelease release = HeldReplyRelease::AfterDelay;
  std::chrono::milliseconds lateReplyDelay = kLateReplyDelay;
  std::vector<Frame> held;
  std::condition_variable heldChanged;

  std::mutex modelMutex;
  DeviceModel model;

  int wakeFd = -1;
  Clock::time_point started = Clock::now();
  std::thread thread;

  // Only the serving thread touches these.
  FrameSplitter splitter;
  std::deque<Outgoing> outgoing;
  // Reply pieces to hold, kept back from `held` until the parts of their replies
  // that go out at once have been written: a test that releases a held part
  // as soon as it sees one must never get it onto the line ahead of them.
  std::vector<Frame> toHold;

  void Wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
  }

  void Serve();
  std::optional<int> MasterToServe();
  void ReceiveFrom(int fd, Clock::time_point now);
  void Handle(const Frame& request, Clock::time_point now);
  void Schedule(Outgoing reply);
  void SendLater(Clock::time_point due, Frame bytes);
  Fault FaultFor(const Frame& request) const;
  void SendDue(int fd, Clock::time_point now);
  void HoldKeptBack();
};

// Carries out a pulled cable and tells which master end to watch (-1 while
// the cable is out); nothing once the slave is to stop.
std::optional<int> PtySlave::State::MasterToServe() {
  std::lock_guard lock(mutex);
  if (pullRequested) {
    pty.Close();
    splitter.Reset();
    outgoing.clear();
    toHold.clear();
    held.clear();
    pullRequested = false;
    cableChanged.notify_all();
  }
  if (stop) {
    return std::nullopt;
  }
  return pty.master;
}

void PtySlave::State::Serve() {
  while (const auto master = MasterToServe()) {
    const int fd = *master;
    const auto nextDue =
        outgoing.empty() ? std::nullopt : std::optional<Clock::time_point>(outgoing.front().due);
    std::array<pollfd, 2> fds = {{{wakeFd, POLLIN, 0}, {fd, POLLIN, 0}}};
    ::poll(fds.data(), fds.size(),
           PollTimeoutMs(Earliest(splitter.SilenceDeadline(), nextDue), Clock::now()));
    if ((fds[0].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
    }
    const auto now = Clock::now();
    if ((fds[1].revents & POLLIN) != 0) {
      ReceiveFrom(fd, now);
    }
    for (const Frame& request : splitter.TakeFrames(now)) {
      Handle(request, now);
    }
    SendDue(fd, Clock::now());
    HoldKeptBack();
  }
}

void PtySlave::State::ReceiveFrom(int fd, Clock::time_point now) {
  std::array<std::uint8_t, 512> buffer{};
  std::lock_guard lock(mutex);
  // The cable may have been changed while the thread waited.
  if (fd != pty.master) {
    return;
  }
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return;
    }
    splitter.Feed(std::span(buffer).first(static_cast<std::size_t>(got)), now);
  }
}

Fault PtySlave::State::FaultFor(const Frame& request) const {
  if (faultFunction && request.size() > 1 && request[1] != *faultFunction) {
    return Fault::None;
  }
  if (writeFault && IsRegisterWrite(request)) {
    return *writeFault;
  }
  const auto start = RequestStartAddress(request);
  if (start) {
    const std::size_t channel = *start < kChannel2Base ? 0 : 1;
    if (channelFault[channel]) {
      return *channelFault[channel];
    }
  }
  return everyRequestFault;
}

void PtySlave::State::Handle(const Frame& request, Clock::time_point now) {
  Fault fault = Fault::None;
  {
    std::lock_guard lock(mutex);
    if (requests.size() == kRequestsKept) {
      requests.pop_front();
    }
    requests.push_back(request);
    fault = FaultFor(request);
  }
  if (fault == Fault::Silent) {
    return;  // a dead device carries out nothing either
  }
  if (fault == Fault::ExceptionReply) {
    if (request[0] == SlaveAddress) {
      Schedule({now, ExceptionReply(request, ModbusException::SlaveDeviceFailure)});
    }
    return;
  }
  std::optional<Frame> reply;
  {
    std::lock_guard modelLock(modelMutex);
    model.Advance(std::chrono::duration_cast<std::chrono::milliseconds>(now - started));
    reply = ServeRequest(model, request);
  }
  if (!reply) {
    return;
  }
  if (fault == Fault::LateReply) {
    std::chrono::milliseconds delay{};
    {
      std::lock_guard lock(mutex);
      delay = lateReplyDelay;
    }
    SendLater(now + delay, std::move(*reply));
  } else if (fault == Fault::SlowReply) {
    const auto half = static_cast<std::ptrdiff_t>(reply->size() / 2);
    Schedule({now, Frame(reply->begin(), reply->begin() + half)});
    SendLater(now + kSlowReplyRestDelay, Frame(reply->begin() + half, reply->end()));
  } else {
    Schedule({now, WithFault(std::move(*reply), fault)});
  }
}

// A part of a reply that does not go out at once: at its time, or held for
// ReleaseHeldReplies.
void PtySlave::State::SendLater(Clock::time_point due, Frame bytes) {
  std::lock_guard lock(mutex);
  if (release == HeldReplyRelease::OnRequest) {
    toHold.push_back(std::move(bytes));
  } else {
    Schedule({due, std::move(bytes)});
  }
}

void PtySlave::State::HoldKeptBack() {
  if (toHold.empty()) {
    return;
  }
  std::lock_guard lock(mutex);
  std::move(toHold.begin(), toHold.end(), std::back_inserter(held));
  toHold.clear();
  heldChanged.notify_all();
}

void PtySlave::State::Schedule(Outgoing reply) {
  const auto later = std::upper_bound(
      outgoing.begin(), outgoing.end(), reply.due,
      [](Clock::time_point due, const Outgoing& queued) { return due < queued.due; });
  outgoing.insert(later, std::move(reply));
}

void PtySlave::State::SendDue(int fd, Clock::time_point now) {
  std::lock_guard lock(mutex);
  while (!outgoing.empty() && outgoing.front().due <= now) {
    if (fd >= 0 && fd == pty.master) {
      WriteAll(fd, outgoing.front().bytes);
    }
    outgoing.pop_front();
  }
}

PtySlave::PtySlave() : state_(std::make_unique<State>()) {
  state_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state_->wakeFd < 0) {
    ThrowErrno("eventfd");
  }
  try {
    state_->pty = OpenPty();
  } catch (...) {
    ::close(state_->wakeFd);
    throw;
  }
  state_->thread = std::thread([state = state_.get()] { state->Serve(); });
}

PtySlave::~PtySlave() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
  }
  state_->Wake();
  state_->thread.join();
  state_->pty.Close();
  ::close(state_->wakeFd);
}

std::string PtySlave::PortPath() const {
  std::lock_guard lock(state_->mutex);
  return state_->pty.path;
}

void PtySlave::SetFault(Fault fault, int channel) {
  std::lock_guard lock(state_->mutex);
  if (channel == 0) {
    state_->everyRequestFault = fault;
    state_->channelFault = {};
    state_->writeFault.reset();
  } else if (channel == 1 || channel == 2) {
    state_->channelFault[static_cast<std::size_t>(channel - 1)] = fault;
  } else {
    throw std::out_of_range("channel " + std::to_string(channel) + " does not exist");
  }
}

void PtySlave::SetWriteFault(Fault fault) {
  std::lock_guard lock(state_->mutex);
  state_->writeFault = fault;
}

void PtySlave::LimitFaultsToFunction(std::optional<std::uint8_t> function) {
  std::lock_guard lock(state_->mutex);
  state_->faultFunction = function;
}

void PtySlave::PullCable() {
  std::unique_lock lock(state_->mutex);
  if (state_->pty.master < 0) {
    return;
  }
  state_->pullRequested = true;
  state_->Wake();
  state_->cableChanged.wait(lock, [this] { return !state_->pullRequested; });
}

void PtySlave::PlugCable() {
  std::lock_guard lock(state_->mutex);
  if (state_->pty.master >= 0) {
    return;
  }
  state_->pty = OpenPtyNamedOtherThan(state_->pty.path);
  state_->Wake();
}

bool PtySlave::CablePlugged() const {
  std::lock_guard lock(state_->mutex);
  return state_->pty.master >= 0;
}

std::chrono::milliseconds PtySlave::SinceStart() const {
  // Set before the serving thread starts and never again: no lock needed.
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - state_->started);
}

void PtySlave::SetLateReplyDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(state_->mutex);
  state_->lateReplyDelay = delay;
}

void PtySlave::SetHeldReplyRelease(HeldReplyRelease release) {
  std::lock_guard lock(state_->mutex);
  state_->release = release;
}

std::size_t PtySlave::ReleaseHeldReplies() {
  std::lock_guard lock(state_->mutex);
  std::size_t sent = 0;
  for (const Frame& part : state_->held) {
    if (state_->pty.master >= 0) {
      WriteAll(state_->pty.master, part);
      sent += part.size();
    }
  }
  state_->held.clear();
  return sent;
}

bool PtySlave::AwaitHeldReply(std::chrono::milliseconds limit) {
  std::unique_lock lock(state_->mutex);
  return state_->heldChanged.wait_for(lock, limit, [this] { return !state_->held.empty(); });
}

std::vector<std::vector<std::uint8_t>> PtySlave::Requests() const {
  std::lock_guard lock(state_->mutex);
  return {state_->requests.begin(), state_->requests.end()};
}

void PtySlave::ClearRequests() {
  std::lock_guard lock(state_->mutex);
  state_->requests.clear();
}

std::vector<std::vector<std::uint8_t>> PtySlave::TakeRequests() {
  std::lock_guard lock(state_->mutex);
  std::vector<std::vector<std::uint8_t>> taken(state_->requests.begin(), state_->requests.end());
  state_->requests.clear();
  return taken;
}

DeviceModel& PtySlave::Model() {
  return state_->model;
}

std::unique_lock<std::mutex> PtySlave::ModelLock() {
  return std::unique_lock(state_->modelMutex);
}

}  // namespace zorit::sim
