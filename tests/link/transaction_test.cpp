// Transaction statuses against a device played on the far end of a
// pseudo-terminal: what arrives within the fixed wait decides.

#include <gtest/gtest.h>
#include <time.h>

#include <functional>
#include <thread>

#include "link/modbus_rtu.h"
#include "tests/link/pty_pair.h"

namespace zorit {
namespace {

using testing::AnswerOnce;
using testing::Bytes;
using namespace std::chrono_literals;

constexpr std::size_t kReadRequestLength = 8;
constexpr std::uint8_t kReadInput = 0x04;
constexpr std::uint8_t kReadHolding = 0x03;

Bytes Filled(std::size_t count, std::uint8_t first) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(first + 7 * i);
  return bytes;
}

Bytes MeasReply() {
  return testing::ReadReply(0x01, kReadInput, Filled(28, 0x10));
}

Bytes Concatenated(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

Bytes Stored(const ReplyBuffer& reply, std::size_t count) {
  return Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(count));
}

class Transactions : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(OpenPort(port_, line_.PortPath()), kPortOpen); }
  void TearDown() override { ClosePort(port_); }

  int ReadMeas() { return ReadMeasBlock(port_, reply_, 0); }

  // The device's late bytes reach the port's queue on their own time; the
  // count is looked at until it shows them.
  void AwaitWaiting(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + testing::kHangLimit;
    while (WaitingByteCount(port_) != count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(WaitingByteCount(port_), count);
  }

  testing::PtyPair line_;
  PortDescriptor port_ = kNoPort;
  ReplyBuffer reply_{};
};

// Each kind of transaction against its complete reply, and against a reply
// one byte shorter that still carries a good CRC: length alone decides.
struct KindCase {
  const char* name;
  std::size_t requestLength;
  std::function<int(PortDescriptor, ReplyBuffer&)> run;
  Bytes completeReply;
  Bytes shortReply;
  bool callerSeesReply;
};

void PrintTo(const KindCase& c, std::ostream* out) {
  *out << c.name;
}

const std::array<std::uint8_t, 52> kBlock{};
const std::array<std::uint8_t, 2> kCommand{0x01, 0x00};

const KindCase kKinds[] = {
    {"MeasRead", kReadRequestLength,
     [](PortDescriptor port, ReplyBuffer& reply) { return ReadMeasBlock(port, reply, 32); },
     MeasReply(), testing::ReadReply(0x01, kReadInput, Filled(27, 0x10)), true},
    {"ParamRead", kReadRequestLength,
     [](PortDescriptor port, ReplyBuffer& reply) { return ReadParamBlock(port, reply, 0); },
     testing::ReadReply(0x01, kReadHolding, Filled(52, 0x33)),
     testing::ReadReply(0x01, kReadHolding, Filled(51, 0x33)), true},
    {"BlockWrite", 61,
     [](PortDescriptor port, ReplyBuffer&) { return WriteParamBlock(port, kBlock, 0); },
     testing::WithCrc({0x01, 0x10, 0x00, 0x00, 0x00, 0x1A}),
     testing::WithCrc({0x01, 0x10, 0x00, 0x00, 0x00}), false},
    {"CommandWrite", 11,
     [](PortDescriptor port, ReplyBuffer&) { return WriteCommandRegister(port, kCommand, 16); },
     testing::WithCrc({0x01, 0x10, 0x00, 0x10, 0x00, 0x01}),
     testing::WithCrc({0x01, 0x10, 0x00, 0x10, 0x00}), false},
};

class ReplyLength : public Transactions, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ReplyLength, CompleteReplyIsTakenAndOneByteShortIsLeftWaiting) {
  const KindCase& c = GetParam();

  auto device = AnswerOnce(line_, c.requestLength, c.completeReply);
  EXPECT_EQ(c.run(port_, reply_), kReplyOk);
  EXPECT_EQ(device.get().size(), c.requestLength);
  if (c.callerSeesReply) {
    EXPECT_EQ(Stored(reply_, c.completeReply.size()), c.completeReply);
  }
  EXPECT_EQ(WaitingByteCount(port_), 0u);

  reply_.fill(0xAA);
  const ReplyBuffer before = reply_;
  device = AnswerOnce(line_, c.requestLength, c.shortReply);
  EXPECT_EQ(c.run(port_, reply_), kReplyShort);
  device.get();
  EXPECT_EQ(reply_, before) << "a short reply must not be read";
  EXPECT_EQ(WaitingByteCount(port_), c.shortReply.size());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReplyLength, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Transactions, SilentDeviceGivesShort) {
  auto device = AnswerOnce(line_, kReadRequestLength, {});
  EXPECT_EQ(ReadMeas(), kReplyShort);
  EXPECT_EQ(device.get().size(), kReadRequestLength);
  EXPECT_EQ(WaitingByteCount(port_), 0u);
}

// An exception reply is shorter than any complete reply and stays queued; it
// spoils the next exchange's CRC, whose read then empties the queue.
TEST_F(Transactions, ExceptionReplyIsShortThenSpoilsTheNextExchangeOnly) {
  const Bytes exception = testing::WithCrc({0x01, 0x84, 0x02});
  auto device = AnswerOnce(line_, kReadRequestLength, exception);
  EXPECT_EQ(ReadMeas(), kReplyShort);
  device.get();
  EXPECT_EQ(WaitingByteCount(port_), exception.size());

  device = AnswerOnce(line_, kReadRequestLength, MeasReply());
  EXPECT_EQ(ReadMeas(), kReplyBadCrc);
  device.get();
  const Bytes both = Concatenated(exception, MeasReply());
  EXPECT_EQ(Stored(reply_, both.size()), both);
  EXPECT_EQ(WaitingByteCount(port_), 0u);

  device = AnswerOnce(line_, kReadRequestLength, MeasReply());
  EXPECT_EQ(ReadMeas(), kReplyOk);
  device.get();
}

TEST_F(Transactions, ReplyAfterTheWaitIsTakenWithTheNextExchange) {
  auto device = AnswerOnce(line_, kReadRequestLength, {});
  EXPECT_EQ(ReadMeas(), kReplyShort);
  device.get();
  line_.Send(MeasReply());
  AwaitWaiting(MeasReply().size());

  device = AnswerOnce(line_, kReadRequestLength, MeasReply());
  EXPECT_EQ(ReadMeas(), kReplyBadCrc);
  device.get();

  device = AnswerOnce(line_, kReadRequestLength, MeasReply());
  EXPECT_EQ(ReadMeas(), kReplyOk);
  device.get();
}

TEST_F(Transactions, OldBytesAheadOfAGoodReplyGiveBadCrcAndAreCleared) {
  line_.Send(Bytes{0x55, 0x00, 0xFF});
  AwaitWaiting(3);
  auto device = AnswerOnce(line_, kReadRequestLength, MeasReply());
  EXPECT_EQ(ReadMeas(), kReplyBadCrc);
  device.get();
  EXPECT_EQ(WaitingByteCount(port_), 0u);
}

TEST_F(Transactions, DamagedReplyGivesBadCrc) {
  Bytes damaged = MeasReply();
  damaged[10] ^= 0x04;
  auto device = AnswerOnce(line_, kReadRequestLength, damaged);
  EXPECT_EQ(ReadMeas(), kReplyBadCrc);
  device.get();
  EXPECT_EQ(Stored(reply_, damaged.size()), damaged);
  EXPECT_EQ(WaitingByteCount(port_), 0u);
}

// Address, function and byte count are the caller's business; any reply of
// at least the complete length whose last two bytes are its CRC is good.
TEST_F(Transactions, OnlyLengthAndCrcAreJudged) {
  const struct {
    const char* what;
    Bytes reply;
  } cases[] = {
      {"foreign slave address", testing::ReadReply(0x07, kReadInput, Filled(28, 0x01))},
      {"other function code", testing::ReadReply(0x01, kReadHolding, Filled(28, 0x02))},
      {"57 bytes to a measurement read", testing::ReadReply(0x01, kReadHolding, Filled(52, 0x03))},
  };
  for (const auto& c : cases) {
    auto device = AnswerOnce(line_, kReadRequestLength, c.reply);
    EXPECT_EQ(ReadMeas(), kReplyOk) << c.what;
    device.get();
    EXPECT_EQ(Stored(reply_, c.reply.size()), c.reply) << c.what;
  }
}

// Nothing this device sends is that long, so the queue is emptied of what
// was counted, the buffer keeps only its first 256 bytes and the reply is
// refused; the next exchange starts clean.
TEST_F(Transactions, MoreThanTheBufferHoldsIsRefusedAndDropped) {
  const Bytes flood = Concatenated(Filled(300 - MeasReply().size(), 0x21), MeasReply());
  reply_.fill(0x00);
  auto device = AnswerOnce(line_, kReadRequestLength, flood);
  EXPECT_EQ(ReadMeas(), kReplyBadCrc);
  device.get();
  EXPECT_EQ(Stored(reply_, reply_.size()), Bytes(flood.begin(), flood.begin() + 256));
  EXPECT_EQ(WaitingByteCount(port_), 0u);

  device = AnswerOnce(line_, kReadRequestLength, MeasReply());
  EXPECT_EQ(ReadMeas(), kReplyOk);
  device.get();
}

// With the cable pulled the count query fails: the exchange reports a short
// reply after its wait, neither hanging nor spinning on the dead line.
class PulledCable : public Transactions {
 protected:
  struct Outcome {
    int status;
    std::chrono::nanoseconds cpuTime;
  };

  Outcome GuardedReadMeas() {
    auto exchange = std::async(std::launch::async, [this] {
      const auto cpuBefore = ThreadCpuTime();
      const int status = ReadMeas();
      return Outcome{status, ThreadCpuTime() - cpuBefore};
    });
    if (exchange.wait_for(testing::kHangLimit) != std::future_status::ready) {
      ADD_FAILURE() << "the exchange hangs on a pulled cable";
      std::abort();
    }
    return exchange.get();
  }

  static std::chrono::nanoseconds ThreadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  }

  // A spinning exchange burns its whole 300 ms wait; a sleeping one a tiny
  // fraction of it, even under the sanitizers.
  static constexpr std::chrono::milliseconds kMostCpuForOneExchange{100};
};

TEST_F(PulledCable, WhileIdleGivesShort) {
  line_.HangUp();
  const Outcome outcome = GuardedReadMeas();
  EXPECT_EQ(outcome.status, kReplyShort);
  EXPECT_LT(outcome.cpuTime, kMostCpuForOneExchange);
  EXPECT_EQ(WaitingByteCount(port_), std::nullopt);
}

TEST_F(PulledCable, DuringTheWaitGivesShort) {
  auto device = std::async(std::launch::async, [this] {
    Bytes request = line_.Receive(kReadRequestLength);
    line_.HangUp();
    return request;
  });
  const Outcome outcome = GuardedReadMeas();
  EXPECT_EQ(device.get().size(), kReadRequestLength);
  EXPECT_EQ(outcome.status, kReplyShort);
  EXPECT_LT(outcome.cpuTime, kMostCpuForOneExchange);
}

}  // namespace
}  // namespace zorit
