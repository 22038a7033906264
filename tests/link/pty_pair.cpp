/*
 * Stands in for a serial device by holding the controlling end of a pseudo-terminal, while the
 * code under test opens the terminal end by its path. Send and Receive work on a non-blocking
 * descriptor and wait against a steady-clock deadline, so a stalled line ends a test instead of
 * hanging it. AnswerOnce puts the two together on another thread to play a device that takes one
 * request and replies. The frame helpers build replies with a CRC computed here, independently of
 * the code under test.
 */
#include "tests/link/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <thread>

namespace zorit::testing {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kRecheckInterval{1};

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Rounds up, so 0.4 ms left becomes 1 and poll isn't called with a zero timeout before the
// deadline. A deadline already past gives 0, since poll takes a negative timeout as no limit.
int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

PtyPair::PtyPair() {
  device_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (device_ < 0) Fail("posix_openpt");
  // A constructor that throws never reaches the destructor, so the descriptor is closed by hand on
  // each failure from here on.
  if (grantpt(device_) != 0 || unlockpt(device_) != 0) {
    close(device_);
    Fail("grantpt/unlockpt");
  }
  std::array<char, 128> name{};
  if (ptsname_r(device_, name.data(), name.size()) != 0) {
    close(device_);
    Fail("ptsname");
  }
  portPath_ = name.data();
  // The device end passes bytes as they are, like the far end of a cable.
  termios raw{};
  tcgetattr(device_, &raw);
  cfmakeraw(&raw);
  tcsetattr(device_, TCSANOW, &raw);
}

PtyPair::~PtyPair() {
  HangUp();
}

// May be called more than once: -1 marks the end as closed, so the destructor doesn't close the
// descriptor again after a test has hung up.
void PtyPair::HangUp() {
  if (device_ < 0) return;
  close(device_);
  device_ = -1;
}

// A write may take only part of the bytes, so the loop goes on from what was sent. The one
// deadline covers the whole run, not each write.
void PtyPair::Send(std::span<const std::uint8_t> bytes) const {
  const auto deadline = Clock::now() + kHangLimit;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t written = write(device_, bytes.data() + sent, bytes.size() - sent);
    if (written > 0) {
      sent += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) Fail("write to the device end");
    pollfd watch{device_, POLLOUT, 0};
    if (poll(&watch, 1, MillisecondsUntil(deadline)) <= 0) Fail("device end stuck");
  }
}

// Returns what came by the limit, which may be fewer than count: five bytes of an expected eight
// give a result of size five. The deadline is looked at only after a read that brought nothing, so
// bytes already waiting are taken even with a zero limit.
Bytes PtyPair::Receive(std::size_t count, std::chrono::milliseconds limit) const {
  const auto deadline = Clock::now() + limit;
  Bytes got(count);
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t n = read(device_, got.data() + filled, count - filled);
    if (n > 0) {
      filled += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int timeout = MillisecondsUntil(deadline);
    if (timeout == 0) break;
    if (n < 0 && errno == EAGAIN) {
      pollfd watch{device_, POLLIN, 0};
      poll(&watch, 1, timeout);
    } else {
      // EIO while no one holds the terminal end open: poll reports a hang-up
      // at once then, so the line is looked at again shortly.
      std::this_thread::sleep_for(kRecheckInterval);
    }
  }
  got.resize(filled);
  return got;
}

std::size_t PtyPair::Pending() const {
  int waiting = 0;
  if (ioctl(device_, FIONREAD, &waiting) != 0) Fail("FIONREAD on the device end");
  return static_cast<std::size_t>(waiting);
}

// The task holds the line by reference, so the line must outlive it. An empty reply plays a silent
// device. The future's get() hands back the request as received and rethrows what Send or Receive
// threw.
std::future<Bytes> AnswerOnce(PtyPair& line, std::size_t requestLength, Bytes reply) {
  return std::async(std::launch::async, [&line, requestLength, reply = std::move(reply)] {
    Bytes request = line.Receive(requestLength);
    if (!reply.empty()) line.Send(reply);
    return request;
  });
}

// Counts the bytes queued at the port without reading them, so the code under test still finds
// them there. Returns false if the count isn't reached by the deadline.
bool AwaitWaiting(int port, std::size_t count) {
  const auto deadline = Clock::now() + kHangLimit;
  while (true) {
    int waiting = 0;
    if (ioctl(port, FIONREAD, &waiting) == 0 && static_cast<std::size_t>(waiting) >= count) {
      return true;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Works from the low bit up. For the byte 0x01, 0xFFFF becomes 0xFFFE; the first shift gives
// 0x7FFF, and the second drops a 1, giving 0x3FFF ^ 0xA001 = 0x9FFE.
std::uint16_t ReferenceCrc16(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0xFFFF;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1U) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
  }
  return crc;
}

// Low byte first, as Modbus RTU sends it: a CRC of 0xCDC5 is appended as C5 CD.
Bytes WithCrc(Bytes bytes) {
  const std::uint16_t crc = ReferenceCrc16(bytes);
  bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
  return bytes;
}

// The count travels in one byte, so data must not exceed 255 bytes. With 28 data bytes the frame
// is 3 + 28 + 2 = 33 long.
Bytes ReadReply(std::uint8_t address, std::uint8_t function, const Bytes& data) {
  Bytes reply{address, function, static_cast<std::uint8_t>(data.size())};
  reply.insert(reply.end(), data.begin(), data.end());
  return WithCrc(std::move(reply));
}

}  // namespace zorit::testing
