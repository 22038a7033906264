// Transaction statuses against a device played on the far end of a
// pseudo-terminal: only exactly the reply to the request sent, arriving
// within the reply wait, is good; the wait ends as soon as that reply is in;
// and nothing one exchange leaves on the line reaches the next.

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "link/modbus_rtu.h"
#include "tests/link/pty_pair.h"
#include "tests/link/sleep_cues.h"

namespace zorit {
namespace {

using testing::AnswerOnce;
using testing::Bytes;
using testing::SleepCues;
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

  int ReadMeas() { return ReadMeasBlock(port_, reply_, 0, &record_); }

  // The device answers the measurement read at once and correctly.
  void ExpectCleanMeasRead() {
    auto device = AnswerOnce(line_, kReadRequestLength, MeasReply());
    EXPECT_EQ(ReadMeas(), kReplyOk);
    device.get();
    EXPECT_EQ(Stored(reply_, MeasReply().size()), MeasReply());
    EXPECT_EQ(record_.staleBytesDiscarded, 0u);
  }

  // Sends bytes from the device end and returns once the port counts them
  // on top of what it held, so they are on the line at a known point.
  void Deliver(const Bytes& bytes) {
    const std::size_t before = WaitingByteCount(port_).value_or(0);
    line_.Send(bytes);
    ASSERT_TRUE(testing::AwaitWaiting(port_, before + bytes.size()));
  }

  testing::PtyPair line_;
  PortDescriptor port_ = kNoPort;
  ReplyBuffer reply_{};
  ExchangeRecord record_;
};

// Each kind of transaction against its complete reply, and against a reply
// one byte shorter that still carries a good CRC: the complete reply ends
// the wait the moment it is in; a short reply is never stored in the
// caller's buffer, takes the whole wait and the quiet wait, and leaves
// nothing behind.
struct KindCase {
  const char* name;
  std::size_t requestLength;
  std::function<int(PortDescriptor, ReplyBuffer&, ExchangeRecord*)> run;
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
     [](PortDescriptor port, ReplyBuffer& reply, ExchangeRecord* record) {
       return ReadMeasBlock(port, reply, 32, record);
     },
     MeasReply(), testing::ReadReply(0x01, kReadInput, Filled(27, 0x10)), true},
    {"ParamRead", kReadRequestLength,
     [](PortDescriptor port, ReplyBuffer& reply, ExchangeRecord* record) {
       return ReadParamBlock(port, reply, 0, record);
     },
     testing::ReadReply(0x01, kReadHolding, Filled(52, 0x33)),
     testing::ReadReply(0x01, kReadHolding, Filled(51, 0x33)), true},
    {"BlockWrite", 61,
     [](PortDescriptor port, ReplyBuffer&, ExchangeRecord* record) {
       return WriteParamBlock(port, kBlock, 0, record);
     },
     testing::WithCrc({0x01, 0x10, 0x00, 0x00, 0x00, 0x1A}),
     testing::WithCrc({0x01, 0x10, 0x00, 0x00, 0x00}), false},
    {"CommandWrite", 11,
     [](PortDescriptor port, ReplyBuffer&, ExchangeRecord* record) {
       return WriteCommandRegister(port, kCommand, 16, record);
     },
     testing::WithCrc({0x01, 0x10, 0x00, 0x10, 0x00, 0x01}),
     testing::WithCrc({0x01, 0x10, 0x00, 0x10, 0x00}), false},
};

class ReplyLength : public Transactions, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ReplyLength, CompleteReplyIsTakenAndOneByteShortIsRefusedAndCleared) {
  const KindCase& c = GetParam();

  {
    SleepCues cues;
    cues.At(1ms, [&] { Deliver(c.completeReply); });
    auto device = AnswerOnce(line_, c.requestLength, {});
    EXPECT_EQ(c.run(port_, reply_, &record_), kReplyOk);
    EXPECT_EQ(device.get().size(), c.requestLength);
    EXPECT_EQ(cues.Slept(), 1ms) << "the wait went on after the complete reply";
  }
  if (c.callerSeesReply) {
    EXPECT_EQ(Stored(reply_, c.completeReply.size()), c.completeReply);
  }
  EXPECT_EQ(record_.reply, c.completeReply);
  EXPECT_EQ(record_.outcome, ExchangeOutcome::Good);

  reply_.fill(0xAA);
  const ReplyBuffer before = reply_;
  {
    SleepCues cues;
    auto device = AnswerOnce(line_, c.requestLength, c.shortReply);
    EXPECT_EQ(c.run(port_, reply_, &record_), kReplyShort);
    device.get();
    EXPECT_EQ(cues.Slept(), 2 * kReplyWait);
  }
  EXPECT_EQ(reply_, before) << "a short reply must not be stored";
  EXPECT_EQ(record_.outcome, ExchangeOutcome::TooShort);
  EXPECT_EQ(record_.reply, c.shortReply);
  EXPECT_EQ(WaitingByteCount(port_), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReplyLength, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// Every reply that is not exactly the answer to the request sent, each with
// the status the callers see and the reason the record gives. The request is
// a measurement read at register 0, a block write at 0 or a command to
// register 16.
struct RefusalCase {
  const char* name;
  std::size_t requestLength;
  std::function<int(PortDescriptor, ReplyBuffer&, ExchangeRecord*)> run;
  Bytes reply;
  int status;
  ExchangeOutcome outcome;
  std::uint8_t exceptionCode;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.name;
}

int MeasReadAt0(PortDescriptor port, ReplyBuffer& reply, ExchangeRecord* record) {
  return ReadMeasBlock(port, reply, 0, record);
}
int BlockWriteAt0(PortDescriptor port, ReplyBuffer&, ExchangeRecord* record) {
  return WriteParamBlock(port, kBlock, 0, record);
}
int CommandTo16(PortDescriptor port, ReplyBuffer&, ExchangeRecord* record) {
  return WriteCommandRegister(port, kCommand, 16, record);
}

Bytes FirstHalf(const Bytes& bytes) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
}
Bytes SecondHalf(const Bytes& bytes) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2), bytes.end());
}

Bytes Damaged(Bytes reply) {
  reply[10] ^= 0x04;
  return reply;
}

const RefusalCase kRefusals[] = {
    {"Silent", 8, MeasReadAt0, {}, kReplyShort, ExchangeOutcome::NoReply, 0},
    {"HalfAReply", 8, MeasReadAt0, FirstHalf(MeasReply()), kReplyShort, ExchangeOutcome::TooShort,
     0},
    {"ExceptionToThisRead", 8, MeasReadAt0, testing::WithCrc({0x01, 0x84, 0x02}), kReplyShort,
     ExchangeOutcome::Exception, 0x02},
    {"ExceptionToAnotherFunction", 8, MeasReadAt0, testing::WithCrc({0x01, 0x83, 0x02}),
     kReplyShort, ExchangeOutcome::TooShort, 0},
    {"ExceptionToTheCommand", 11, CommandTo16, testing::WithCrc({0x01, 0x90, 0x04}), kReplyShort,
     ExchangeOutcome::Exception, 0x04},
    {"DamagedOnTheLine", 8, MeasReadAt0, Damaged(MeasReply()), kReplyBadCrc,
     ExchangeOutcome::BadCrc, 0},
    {"ForeignSlaveAddress", 8, MeasReadAt0, testing::ReadReply(0x02, kReadInput, Filled(28, 0x01)),
     kReplyBadCrc, ExchangeOutcome::ForeignAddress, 0},
    {"OtherReadFunction", 8, MeasReadAt0, testing::ReadReply(0x01, kReadHolding, Filled(28, 0x02)),
     kReplyBadCrc, ExchangeOutcome::OtherFunction, 0},
    {"ByteCountNotTwiceTheQuantity", 8, MeasReadAt0,
     testing::WithCrc(Concatenated({0x01, kReadInput, 26}, Filled(28, 0x05))), kReplyBadCrc,
     ExchangeOutcome::WrongByteCount, 0},
    {"ParamBlockToAMeasRead", 8, MeasReadAt0,
     testing::ReadReply(0x01, kReadHolding, Filled(52, 0x03)), kReplyBadCrc,
     ExchangeOutcome::TooLong, 0},
    {"StrayBytesAheadOfTheReply", 8, MeasReadAt0, Concatenated({0x55, 0x00, 0xFF}, MeasReply()),
     kReplyBadCrc, ExchangeOutcome::TooLong, 0},
    {"BlockWriteEchoOfAnotherStart", 61, BlockWriteAt0,
     testing::WithCrc({0x01, 0x10, 0x00, 0x20, 0x00, 0x1A}), kReplyBadCrc,
     ExchangeOutcome::WrongEcho, 0},
    {"BlockWriteEchoOfAnotherQuantity", 61, BlockWriteAt0,
     testing::WithCrc({0x01, 0x10, 0x00, 0x00, 0x00, 0x0E}), kReplyBadCrc,
     ExchangeOutcome::WrongEcho, 0},
    {"CommandEchoOfAnotherRegister", 11, CommandTo16,
     testing::WithCrc({0x01, 0x10, 0x00, 0x11, 0x00, 0x01}), kReplyBadCrc,
     ExchangeOutcome::WrongEcho, 0},
    {"CommandAnsweredBySlave2", 11, CommandTo16,
     testing::WithCrc({0x02, 0x10, 0x00, 0x10, 0x00, 0x01}), kReplyBadCrc,
     ExchangeOutcome::ForeignAddress, 0},
    {"CommandAnsweredAsASingleWrite", 11, CommandTo16,
     testing::WithCrc({0x01, 0x06, 0x00, 0x10, 0x01, 0x00}), kReplyBadCrc,
     ExchangeOutcome::OtherFunction, 0},
};

class Refusal : public Transactions, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, GivesItsStatusAndReasonAndLeavesTheLineClean) {
  const RefusalCase& c = GetParam();
  auto device = AnswerOnce(line_, c.requestLength, c.reply);
  EXPECT_EQ(c.run(port_, reply_, &record_), c.status);
  device.get();
  EXPECT_EQ(record_.status, c.status);
  EXPECT_EQ(record_.outcome, c.outcome);
  EXPECT_EQ(record_.exceptionCode, c.exceptionCode);
  EXPECT_EQ(record_.reply, c.reply);
  EXPECT_EQ(WaitingByteCount(port_), 0u);

  ExpectCleanMeasRead();
}

INSTANTIATE_TEST_SUITE_P(Replies, Refusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A reply of the wrong shape, or more than one reply's worth, is most likely
// an earlier request's late reply landing on this one's: the quiet wait
// grows as for late bytes. A device that only falls silent, or refuses the
// request, shows nothing of the kind.
struct LatenessSignCase {
  const char* name;
  Bytes reply;
  std::chrono::milliseconds quietAfter;
};

void PrintTo(const LatenessSignCase& c, std::ostream* out) {
  *out << c.name;
}

const LatenessSignCase kLatenessSigns[] = {
    {"ReplyWithAnotherOnTopOfIt", Concatenated(MeasReply(), FirstHalf(MeasReply())), 600ms},
    {"StrayBytesAhead", Concatenated({0x55, 0x00, 0xFF}, MeasReply()), 600ms},
    {"DamagedOnTheLine", Damaged(MeasReply()), 600ms},
    {"ForeignSlaveAddress", testing::ReadReply(0x02, kReadInput, Filled(28, 0x01)), 600ms},
    {"OtherReadFunction", testing::ReadReply(0x01, kReadHolding, Filled(28, 0x02)), 600ms},
    {"ByteCountNotTwiceTheQuantity",
     testing::WithCrc(Concatenated({0x01, kReadInput, 26}, Filled(28, 0x05))), 600ms},
    {"Silent", {}, 300ms},
    {"ExceptionToThisRead", testing::WithCrc({0x01, 0x84, 0x02}), 300ms},
};

class LatenessSign : public Transactions, public ::testing::WithParamInterface<LatenessSignCase> {};

TEST_P(LatenessSign, LengthensTheQuietWaitOnlyForAReplyOfTheWrongShape) {
  const LatenessSignCase& c = GetParam();
  QuietWait quiet;
  auto device = AnswerOnce(line_, kReadRequestLength, c.reply);
  EXPECT_NE(ReadMeasBlock(port_, reply_, 0, &record_, &quiet), kReplyOk);
  device.get();
  EXPECT_EQ(quiet.Current(), c.quietAfter);
  EXPECT_EQ(WaitingByteCount(port_), 0u);
}

INSTANTIATE_TEST_SUITE_P(Replies, LatenessSign, ::testing::ValuesIn(kLatenessSigns),
                         [](const auto& info) { return std::string(info.param.name); });

// The reply wait is 300 ms on the steady clock, not 300 sleeps of 1 ms: a
// loaded machine that runs the waiting thread 250 ms late after 100 ms of
// the wait ends the wait there, and a reply coming 150 ms after the request
// by the sleeps asked (400 ms on the clock) is late, not good.
TEST_F(Transactions, ReplyWaitEndsOnTheClockHoweverLongItsSleepsTake) {
  reply_.fill(0xAA);
  {
    SleepCues cues;
    cues.At(100ms, [&cues] { cues.Stall(250ms); });
    cues.At(150ms, [&] { Deliver(MeasReply()); });
    auto device = AnswerOnce(line_, kReadRequestLength, {});
    EXPECT_EQ(ReadMeas(), kReplyShort);
    device.get();
    EXPECT_EQ(cues.Ran(), 2);
  }
  EXPECT_EQ(record_.outcome, ExchangeOutcome::NoReply);
  EXPECT_TRUE(record_.lateReply);
  EXPECT_EQ(record_.lateBytesDiscarded, MeasReply().size());
  EXPECT_EQ(reply_[0], 0xAA) << "the late reply reached the caller's buffer";
  ExpectCleanMeasRead();
}

// Nothing this device sends is that long: the buffer keeps only its first
// 256 bytes, the reply is refused, and the next exchange starts clean.
TEST_F(Transactions, MoreThanTheBufferHoldsIsRefusedAndDropped) {
  const Bytes flood = Concatenated(Filled(300 - MeasReply().size(), 0x21), MeasReply());
  reply_.fill(0x00);
  auto device = AnswerOnce(line_, kReadRequestLength, flood);
  EXPECT_EQ(ReadMeas(), kReplyBadCrc);
  device.get();
  EXPECT_EQ(record_.outcome, ExchangeOutcome::TooLong);
  EXPECT_EQ(Stored(reply_, reply_.size()), Bytes(flood.begin(), flood.begin() + 256));
  EXPECT_EQ(WaitingByteCount(port_), 0u);

  ExpectCleanMeasRead();
}

// Bytes that came while no exchange ran are stale: the next exchange empties
// the queue before it sends, counts them in its record, and takes its own
// reply alone.
struct StaleCase {
  const char* name;
  std::function<void(PortDescriptor, testing::PtyPair&)> leaveStale;
  std::size_t staleBytes;
};

void PrintTo(const StaleCase& c, std::ostream* out) {
  *out << c.name;
}

const StaleCase kStale[] = {
    {"NoiseWhileIdle",
     [](PortDescriptor, testing::PtyPair& line) {
       line.Send(Bytes{0x55, 0x00, 0xFF});
     },
     3},
    {"ReplyLaterThanBothWaits",
     [](PortDescriptor port, testing::PtyPair& line) {
       auto device = AnswerOnce(line, kReadRequestLength, {});
       ReplyBuffer reply{};
       EXPECT_EQ(ReadMeasBlock(port, reply, 0), kReplyShort);
       device.get();
       line.Send(MeasReply());
     },
     33},
    {"FloodBeyondTheBuffer",
     [](PortDescriptor, testing::PtyPair& line) { line.Send(Filled(300, 0x21)); }, 300},
    // The exchange before took its reply at 100 ms and ended there; what the
    // device sends after it, well within the time the wait could have run,
    // belongs to no reply.
    {"TrailAfterATakenReply",
     [](PortDescriptor port, testing::PtyPair& line) {
       {
         SleepCues cues;
         cues.At(100ms, [&] {
           line.Send(MeasReply());
           ASSERT_TRUE(testing::AwaitWaiting(port, MeasReply().size()));
         });
         auto device = AnswerOnce(line, kReadRequestLength, {});
         ReplyBuffer reply{};
         EXPECT_EQ(ReadMeasBlock(port, reply, 0), kReplyOk);
         device.get();
         EXPECT_EQ(cues.Slept(), 100ms);
       }
       line.Send(Bytes{0x00, 0x00, 0x01});
     },
     3},
};

class StaleBytesAhead : public Transactions, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleBytesAhead, AreDiscardedBeforeTheRequestGoesOut) {
  const StaleCase& c = GetParam();
  c.leaveStale(port_, line_);
  ASSERT_TRUE(testing::AwaitWaiting(port_, c.staleBytes));

  auto device = AnswerOnce(line_, kReadRequestLength, MeasReply());
  EXPECT_EQ(ReadMeas(), kReplyOk);
  device.get();
  EXPECT_EQ(record_.staleBytesDiscarded, c.staleBytes);
  EXPECT_EQ(record_.reply, MeasReply());
  EXPECT_EQ(Stored(reply_, MeasReply().size()), MeasReply());
}

INSTANTIATE_TEST_SUITE_P(Sources, StaleBytesAhead, ::testing::ValuesIn(kStale),
                         [](const auto& info) { return std::string(info.param.name); });

// When a reply arrives, counted in the time the link has asked to sleep
// since its request went out (the device's bytes are placed by SleepCues, so
// a slow machine moves nothing). The wait lasts up to 300 ms and ends as soon
// as the complete reply, or exactly an exception reply of this slave to this
// read, is in: a reply at 299 ms is taken then, one at 301 ms is not; one
// that comes after the wait lands in the quiet wait that follows the refusal
// and is thrown away, as do bytes that come after an exception reply.
struct Piece {
  std::chrono::milliseconds at;  // of the link's asked sleep
  Bytes bytes;
};

struct TimingCase {
  const char* name;
  std::vector<Piece> pieces;
  int status;
  ExchangeOutcome outcome;
  Bytes taken;  // what the exchange read as its reply
  std::size_t lateBytes;
  std::chrono::milliseconds slept;  // the waits of the whole exchange
};

void PrintTo(const TimingCase& c, std::ostream* out) {
  *out << c.name;
}

Bytes Head(const Bytes& bytes, std::size_t count) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}
Bytes Tail(const Bytes& bytes, std::size_t from) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end());
}

// Exception code 02 from address to function.
Bytes ExceptionReply(std::uint8_t address, std::uint8_t function) {
  return testing::WithCrc({address, function, 0x02});
}
const Bytes kException = ExceptionReply(0x01, 0x84);

Bytes WithBadCrc(Bytes frame) {
  frame.back() ^= 0x01;
  return frame;
}

const Bytes kStray{0x55, 0xAA};

const TimingCase kTimings[] = {
    {"WholeReplyAt1ms", {{1ms, MeasReply()}}, kReplyOk, ExchangeOutcome::Good, MeasReply(), 0, 1ms},
    {"WholeReplyAt250ms",
     {{250ms, MeasReply()}},
     kReplyOk,
     ExchangeOutcome::Good,
     MeasReply(),
     0,
     250ms},
    {"WholeReplyAt299ms",
     {{299ms, MeasReply()}},
     kReplyOk,
     ExchangeOutcome::Good,
     MeasReply(),
     0,
     299ms},
    {"WholeReplyAt300ms",
     {{300ms, MeasReply()}},
     kReplyOk,
     ExchangeOutcome::Good,
     MeasReply(),
     0,
     300ms},
    {"SecondHalfAt250ms",
     {{0ms, FirstHalf(MeasReply())}, {250ms, SecondHalf(MeasReply())}},
     kReplyOk,
     ExchangeOutcome::Good,
     MeasReply(),
     0,
     250ms},
    // Five bytes alone could be an exception reply; these are the start of
    // the reply and must stay part of it.
    {"FiveBytesAt0msRestAt250ms",
     {{0ms, Head(MeasReply(), 5)}, {250ms, Tail(MeasReply(), 5)}},
     kReplyOk,
     ExchangeOutcome::Good,
     MeasReply(),
     0,
     250ms},
    {"WholeReplyAt301ms",
     {{301ms, MeasReply()}},
     kReplyShort,
     ExchangeOutcome::NoReply,
     {},
     33,
     600ms},
    {"WholeReplyAt450ms",
     {{450ms, MeasReply()}},
     kReplyShort,
     ExchangeOutcome::NoReply,
     {},
     33,
     600ms},
    {"SecondHalfAt450ms",
     {{0ms, FirstHalf(MeasReply())}, {450ms, SecondHalf(MeasReply())}},
     kReplyShort,
     ExchangeOutcome::TooShort,
     FirstHalf(MeasReply()),
     17,
     600ms},
    {"ExceptionAt100ms",
     {{100ms, kException}},
     kReplyShort,
     ExchangeOutcome::Exception,
     kException,
     0,
     400ms},
    {"ExceptionAt299ms",
     {{299ms, kException}},
     kReplyShort,
     ExchangeOutcome::Exception,
     kException,
     0,
     599ms},
    {"ExceptionInTwoPiecesAt0msAnd100ms",
     {{0ms, Head(kException, 2)}, {100ms, Tail(kException, 2)}},
     kReplyShort,
     ExchangeOutcome::Exception,
     kException,
     0,
     400ms},
    {"ExceptionAt100msThenStrayBytesAt200ms",
     {{100ms, kException}, {200ms, kStray}},
     kReplyShort,
     ExchangeOutcome::Exception,
     kException,
     2,
     400ms},
    // Five bytes that are no exception reply to this read end nothing: the
    // wait runs to its end.
    {"ExceptionToAnotherFunctionAt100ms",
     {{100ms, ExceptionReply(0x01, 0x83)}},
     kReplyShort,
     ExchangeOutcome::TooShort,
     ExceptionReply(0x01, 0x83),
     0,
     600ms},
    {"ExceptionFromSlave2At100ms",
     {{100ms, ExceptionReply(0x02, 0x84)}},
     kReplyShort,
     ExchangeOutcome::TooShort,
     ExceptionReply(0x02, 0x84),
     0,
     600ms},
    {"ExceptionWithBadCrcAt100ms",
     {{100ms, WithBadCrc(kException)}},
     kReplyShort,
     ExchangeOutcome::TooShort,
     WithBadCrc(kException),
     0,
     600ms},
    {"StrayByteAheadOfAnExceptionAt100ms",
     {{100ms, Concatenated({0x00}, kException)}},
     kReplyShort,
     ExchangeOutcome::TooShort,
     Concatenated({0x00}, kException),
     0,
     600ms},
};

class ReplyTiming : public Transactions, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(ReplyTiming, OnlyAReplyWithinTheWaitIsTakenAndALateOneNeverReachesTheNext) {
  const TimingCase& c = GetParam();
  reply_.fill(0xAA);
  {
    SleepCues cues;
    for (const Piece& piece : c.pieces) cues.At(piece.at, [&] { Deliver(piece.bytes); });
    auto device = AnswerOnce(line_, kReadRequestLength, {});
    EXPECT_EQ(ReadMeas(), c.status);
    EXPECT_EQ(device.get().size(), kReadRequestLength);
    EXPECT_EQ(cues.Ran(), static_cast<int>(c.pieces.size())) << "a piece was never sent";
    EXPECT_EQ(cues.Slept(), c.slept);
  }
  EXPECT_EQ(record_.outcome, c.outcome);
  EXPECT_EQ(record_.reply, c.taken);
  if (c.status == kReplyOk) {
    EXPECT_EQ(Stored(reply_, c.taken.size()), c.taken);
  }
  EXPECT_EQ(record_.lateBytesDiscarded, c.lateBytes);
  // The late bytes kept for the log are the last ones the device sent.
  Bytes sent;
  for (const Piece& piece : c.pieces)
    sent.insert(sent.end(), piece.bytes.begin(), piece.bytes.end());
  ASSERT_EQ(record_.lateBytes.size(), c.lateBytes);
  EXPECT_TRUE(std::equal(record_.lateBytes.begin(), record_.lateBytes.end(),
                         sent.end() - static_cast<std::ptrdiff_t>(c.lateBytes)));
  EXPECT_EQ(WaitingByteCount(port_), 0u);

  ExpectCleanMeasRead();
}

INSTANTIATE_TEST_SUITE_P(Arrivals, ReplyTiming, ::testing::ValuesIn(kTimings),
                         [](const auto& info) { return std::string(info.param.name); });

// With a QuietWait kept from one exchange to the next, late bytes lengthen
// the wait for the line to fall quiet, the same exchange goes on waiting
// while they keep coming, never beyond the longest quiet wait in all, and a
// line that stays quiet shortens it again.
struct QuietCase {
  const char* name;
  int lengthenedBefore;  // by earlier exchanges
  std::vector<Piece> pieces;
  std::chrono::milliseconds slept;
  std::size_t lateBytes;
  bool lateReply;
  std::chrono::milliseconds quietAfter;
};

void PrintTo(const QuietCase& c, std::ostream* out) {
  *out << c.name;
}

const QuietCase kQuietCases[] = {
    {"SilentDeviceKeepsTheShortestWait", 0, {}, 600ms, 0, false, 300ms},
    {"SilentDeviceShortensALongWait", 2, {}, 1500ms, 0, false, 600ms},
    {"ReplyAt450msLengthensTheWaitAndWaitsAgain",
     0,
     {{450ms, MeasReply()}},
     1200ms,
     33,
     true,
     600ms},
    {"ReplyAt450msAndTheNextAt1000msAreBothKeptOut",
     0,
     {{450ms, MeasReply()}, {1000ms, MeasReply()}},
     1800ms,
     66,
     true,
     1200ms},
    {"BytesThatKeepComingEndAtTheLongestQuietWait",
     0,
     {{450ms, MeasReply()}, {1000ms, MeasReply()}, {1700ms, MeasReply()}},
     1800ms,
     99,
     true,
     1500ms},
    {"LengthenedWaitTakesAReply700msLate", 2, {{700ms, MeasReply()}}, 1800ms, 33, true, 1500ms},
    {"RestOfAReplyCutShortIsLate",
     0,
     {{0ms, FirstHalf(MeasReply())}, {450ms, SecondHalf(MeasReply())}},
     1200ms,
     17,
     true,
     600ms},
};

class AdaptiveQuietWait : public Transactions, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(AdaptiveQuietWait, KeepsLateBytesFromTheNextExchange) {
  const QuietCase& c = GetParam();
  QuietWait quiet;
  for (int i = 0; i < c.lengthenedBefore; ++i) quiet.Lengthen();
  {
    SleepCues cues;
    for (const Piece& piece : c.pieces) cues.At(piece.at, [&] { Deliver(piece.bytes); });
    auto device = AnswerOnce(line_, kReadRequestLength, {});
    EXPECT_EQ(ReadMeasBlock(port_, reply_, 0, &record_, &quiet), kReplyShort);
    device.get();
    EXPECT_EQ(cues.Ran(), static_cast<int>(c.pieces.size())) << "a piece was never sent";
    EXPECT_EQ(cues.Slept(), c.slept);
  }
  EXPECT_EQ(record_.lateBytesDiscarded, c.lateBytes);
  EXPECT_EQ(record_.lateReply, c.lateReply);
  EXPECT_EQ(quiet.Current(), c.quietAfter);
  EXPECT_LE(c.slept, kReplyWait + kLongestQuietWait);
  EXPECT_EQ(WaitingByteCount(port_), 0u);
  ExpectCleanMeasRead();
}

INSTANTIATE_TEST_SUITE_P(LateBytes, AdaptiveQuietWait, ::testing::ValuesIn(kQuietCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes between two exchanges are a reply later than its exchange waited:
// the next failure waits longer for the line to fall quiet.
TEST_F(Transactions, StaleBytesBeforeARequestLengthenTheQuietWait) {
  QuietWait quiet;
  Deliver(MeasReply());
  auto device = AnswerOnce(line_, kReadRequestLength, MeasReply());
  EXPECT_EQ(ReadMeasBlock(port_, reply_, 0, &record_, &quiet), kReplyOk);
  device.get();
  EXPECT_EQ(record_.staleBytesDiscarded, MeasReply().size());
  EXPECT_FALSE(record_.lateReply);
  EXPECT_EQ(quiet.Current(), 2 * kReplyWait);
}

// An exchange on a thread of its own, aborted when it hangs, with the CPU
// time and the asked sleep it took.
class TimedExchange : public Transactions {
 protected:
  struct Outcome {
    int status;
    std::chrono::nanoseconds cpuTime;
    std::chrono::nanoseconds slept;
  };

  Outcome GuardedReadMeas() {
    auto exchange = std::async(std::launch::async, [this] {
      const SleepCues cues;
      const auto cpuBefore = ThreadCpuTime();
      const int status = ReadMeas();
      return Outcome{status, ThreadCpuTime() - cpuBefore, cues.Slept()};
    });
    if (exchange.wait_for(testing::kHangLimit) != std::future_status::ready) {
      ADD_FAILURE() << "the exchange hangs";
      std::abort();
    }
    return exchange.get();
  }

  static std::chrono::nanoseconds ThreadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  }

  // A spinning exchange burns its whole waits; a sleeping one a tiny
  // fraction of them, even under the sanitizers.
  static constexpr std::chrono::milliseconds kMostCpuForOneExchange{100};
};

// A device that never answers keeps the link in its reply wait to the end
// and then in the quiet wait: it looks at the queue every step and sleeps
// in between, never spinning.
using SilentDevice = TimedExchange;

TEST_F(SilentDevice, WaitsAsleepToTheEnd) {
  auto device = AnswerOnce(line_, kReadRequestLength, {});
  const Outcome outcome = GuardedReadMeas();
  EXPECT_EQ(device.get().size(), kReadRequestLength);
  EXPECT_EQ(outcome.status, kReplyShort);
  EXPECT_EQ(record_.outcome, ExchangeOutcome::NoReply);
  EXPECT_EQ(outcome.slept, 2 * kReplyWait);
  EXPECT_LT(outcome.cpuTime, kMostCpuForOneExchange);
}

// With the cable pulled the count query fails: the reply wait ends at once
// and the exchange reports a short reply after its quiet wait, neither
// hanging nor spinning on the dead line.
using PulledCable = TimedExchange;

TEST_F(PulledCable, WhileIdleGivesShort) {
  line_.HangUp();
  const Outcome outcome = GuardedReadMeas();
  EXPECT_EQ(outcome.status, kReplyShort);
  EXPECT_EQ(record_.outcome, ExchangeOutcome::PortFailed);
  EXPECT_EQ(outcome.slept, kReplyWait) << "the reply wait went on on a dead port";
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
  EXPECT_EQ(record_.outcome, ExchangeOutcome::PortFailed);
  // The cable goes right after the request: the reply wait ends then, long
  // before its 300 ms, and only the quiet wait is taken whole.
  EXPECT_LT(outcome.slept, 2 * kReplyWait);
  EXPECT_LT(outcome.cpuTime, kMostCpuForOneExchange);
}

}  // namespace
}  // namespace zorit
