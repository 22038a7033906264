// A line that fails between counting the waiting bytes and reading them, as
// a USB adapter pulled at that moment does. A pseudo-terminal never does
// this on its own, so this program stands in front of the C library's read
// and, when a case asks it to, makes the next read of one descriptor fail.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "link/modbus_rtu.h"
#include "tests/link/pty_pair.h"

namespace {

// The descriptor whose next read fails; -1 when none. Every thread's reads
// pass through here, the device end's among them, so it is atomic.
std::atomic<int> failNextReadOf{-1};

using ReadFunction = ssize_t (*)(int, void*, size_t);

ReadFunction LibraryRead() {
  static const auto function = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
  return function;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  int armed = fd;
  if (fd >= 0 && failNextReadOf.compare_exchange_strong(armed, -1)) {
    errno = EIO;
    return -1;
  }
  return LibraryRead()(fd, buffer, count);
}

namespace zorit {
namespace {

using testing::AnswerOnce;
using testing::Bytes;

constexpr std::size_t kReadRequestLength = 8;

// Both channels of a poll share one reply buffer, so it still holds the
// previous channel's good reply when the next exchange's read fails: that
// reply must not pass for the new one.
TEST(LostRead, ReplyCountedButNotReadIsNeverGood) {
  ASSERT_NE(LibraryRead(), nullptr);
  testing::PtyPair line;
  PortDescriptor port = kNoPort;
  ASSERT_EQ(OpenPort(port, line.PortPath()), kPortOpen);
  const Bytes reply = testing::ReadReply(0x01, 0x04, Bytes(28, 0x42));
  ReplyBuffer buffer{};

  auto device = AnswerOnce(line, kReadRequestLength, reply);
  EXPECT_EQ(ReadMeasBlock(port, buffer, 0), kReplyOk);
  device.get();

  device = AnswerOnce(line, kReadRequestLength, reply);
  failNextReadOf = port;
  EXPECT_NE(ReadMeasBlock(port, buffer, 32), kReplyOk);
  device.get();
  EXPECT_EQ(failNextReadOf, -1) << "the transaction never read";
  failNextReadOf = -1;
  ClosePort(port);
}

// Five bytes alone in the queue are read during the reply wait, to tell an
// exception reply from the start of a longer one. When that read fails the
// port failed, whatever the bytes would have said, and they are emptied
// with the rest once the line falls quiet.
TEST(LostRead, FiveBytesCountedButNotReadAreThePortsFailure) {
  ASSERT_NE(LibraryRead(), nullptr);
  testing::PtyPair line;
  PortDescriptor port = kNoPort;
  ASSERT_EQ(OpenPort(port, line.PortPath()), kPortOpen);
  const Bytes exception = testing::WithCrc({0x01, 0x84, 0x02});
  ReplyBuffer buffer{};
  ExchangeRecord record;

  auto device = AnswerOnce(line, kReadRequestLength, exception);
  failNextReadOf = port;
  EXPECT_EQ(ReadMeasBlock(port, buffer, 0, &record), kReplyShort);
  device.get();
  EXPECT_EQ(failNextReadOf, -1) << "the transaction never read";
  failNextReadOf = -1;
  EXPECT_EQ(record.outcome, ExchangeOutcome::PortFailed);
  EXPECT_EQ(record.lateBytesDiscarded, exception.size());
  ClosePort(port);
}

}  // namespace
}  // namespace zorit
