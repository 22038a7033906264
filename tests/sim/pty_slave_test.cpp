/*
 * Drives a simulated Modbus RTU slave over a pseudo-terminal, using the panel's own port and
 * transaction code on the other end. The fixture opens the terminal end at the slave's path, and
 * each test then either runs one of the panel's four transactions or sends raw bytes and checks
 * the raw answer. The slave serves on its own thread while the test blocks waiting for a reply, so
 * the model they share is read and changed only under ModelLock. Faults, the request log and the
 * cable are controlled through the slave object, and their effect is judged from the panel's side.
 */
#include "sim/pty_slave.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "device/meas_block.h"
#include "device/param_block.h"
#include "device/register_map.h"
#include "link/modbus_rtu.h"
#include "link/serial_port.h"
#include "sim/rtu_slave.h"

namespace zorit::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Long enough for a reply that is coming; the slave answers in milliseconds.
constexpr std::chrono::milliseconds kReplyDeadline{2000};
// How long one marker request is given before it is sent again.
constexpr std::chrono::milliseconds kMarkerRetry{20};
constexpr std::chrono::milliseconds kPollStep{2};

// The two data bytes of a command register as they travel, high byte first, so the register is
// written with 0x0100.
const std::array<std::uint8_t, 2> kCommand = {0x01, 0x00};

// Takes the frame by value, so the caller's bytes stay without a CRC. The CRC goes on low byte
// first, as Modbus RTU orders it.
Bytes WithCrc(Bytes frame) {
  AppendCrc(frame);
  return frame;
}

// The panel's side of the cable: the real port code on the terminal end.
class PanelPort {
 public:
  explicit PanelPort(const std::string& path) { status_ = OpenPort(fd_, path); }
  ~PanelPort() { ClosePort(fd_); }
  PanelPort(const PanelPort&) = delete;
  PanelPort& operator=(const PanelPort&) = delete;

  int status() const { return status_; }
  PortDescriptor fd() const { return fd_; }

  // Lets a test hang up before the object dies. The destructor calls ClosePort on the same
  // descriptor again, so ClosePort has to accept a port that is already closed.
  void Close() { ClosePort(fd_); }

  void Send(const Bytes& frame) const { WriteFrame(fd_, frame); }

  // Waits until count bytes are in, or the deadline; returns what arrived.
  Bytes Receive(std::size_t count, std::chrono::milliseconds deadline = kReplyDeadline) const {
    const auto end = Clock::now() + deadline;
    // A failed count is taken as zero bytes, so a dead line runs into the deadline instead of
    // ending the wait early.
    while (WaitingByteCount(fd_).value_or(0) < count && Clock::now() < end) {
      std::this_thread::sleep_for(kPollStep);
    }
    std::array<std::uint8_t, 512> buffer{};
    // Takes up to 512 waiting bytes, not just count, so surplus bytes show up in the size of the
    // result. A timeout gives a shorter or empty result, and the caller must check the size.
    const std::size_t got = ReadWaiting(fd_, buffer);
    return Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
  }

  // Shows that the slave sent nothing for what came before: it answers in
  // order, so anything it had to say would come ahead of the answer to a
  // marker request (holding register 11), and everything received must be
  // that answer alone.
  bool NothingAheadOfAMarker() const {
    // A stray 5-byte exception reply ahead of the answer would put its own head, such as 01 84 02,
    // at the front, and the comparison with kMarkerHead would fail. The register's value is not
    // compared, because only the order of the bytes on the line matters here.
    Send(kMarker);
    const Bytes got = Receive(kMarkerReplyLength);
    return got.size() == kMarkerReplyLength && Bytes(got.begin(), got.begin() + 3) == kMarkerHead;
  }

  // After a frame that makes the slave ignore the line until it falls
  // silent, the marker goes again until it is answered; the answers are all
  // that may arrive.
  Bytes AnswersToRepeatedMarker() const {
    const auto end = Clock::now() + kReplyDeadline;
    Bytes got;
    while (got.empty() && Clock::now() < end) {
      Send(kMarker);
      // The wait between two sends is also the silence the slave needs before it listens again, so
      // a retry interval shorter than that silence would keep it deaf.
      got = Receive(kMarkerReplyLength, kMarkerRetry);
    }
    // An answer caught halfway is waited for whole.
    if (const std::size_t part = got.size() % kMarkerReplyLength; part != 0) {
      // With 10 bytes in, for example, part is 3 and the other 4 bytes are waited for, this time
      // with the full deadline.
      const Bytes rest = Receive(kMarkerReplyLength - part);
      got.insert(got.end(), rest.begin(), rest.end());
    }
    return got;
  }

  static inline const Bytes kMarker = WithCrc({0x01, 0x03, 0x00, 0x0B, 0x00, 0x01});
  static inline const Bytes kMarkerHead = {0x01, 0x03, 0x02};
  // Address, function and byte count, then one register of two bytes and two bytes of CRC.
  static constexpr std::size_t kMarkerReplyLength = 7;

 private:
  PortDescriptor fd_ = kNoPort;
  int status_ = -1;
};

class PtySlaveTest : public ::testing::Test {
 protected:
  // The port was already opened while the members were built. A fatal failure here keeps the test
  // body from running on a port that is not open.
  void SetUp() override { ASSERT_EQ(port_.status(), kPortOpen); }

  // Readings that do not move, so a reply can be compared with the model.
  MeasBlock Freeze(int channel, std::uint16_t counts) {
    auto lock = slave_.ModelLock();
    MeasBlock block = slave_.Model().Measurements(channel);
    block.AdcCounts = counts;
    block.Temperature = 20.25F + static_cast<float>(channel);
    slave_.Model().SetMeasurements(channel, block);
    // Read back from the model instead of returning the local copy, so the caller compares the
    // reply with what the model reports after the change, including fields not set here. The
    // temperatures 20.25 and 21.25 are exact in binary, so they can be compared for equality.
    return slave_.Model().Measurements(channel);
  }

  // Returns a copy, and the lock is released on return, before the caller starts a transaction
  // that needs the slave to run.
  ParamBlock ModelParameters(int channel) {
    auto lock = slave_.ModelLock();
    return slave_.Model().Parameters(channel);
  }

  // Must be declared before port_, whose initializer asks it for the path. Destruction runs the
  // other way, so the panel's end closes while the slave still exists.
  PtySlave slave_;
  PanelPort port_{slave_.PortPath()};
  ReplyBuffer reply_{};
};

// Channels count from 0 here. The second channel's block starts at register 32, so its commands 16
// to 18 sit at 48 to 50.
std::uint16_t Base(int channel) {
  return ChannelBase[static_cast<std::size_t>(channel)];
}

// The two channels get different counts and temperatures, so a reply built from the wrong channel
// cannot pass.
TEST_F(PtySlaveTest, MeasurementBlocksOfBothChannelsReachThePanel) {
  for (int channel : {0, 1}) {
    const MeasBlock expected = Freeze(channel, static_cast<std::uint16_t>(900 + channel));
    ASSERT_EQ(ReadMeasBlock(port_.fd(), reply_, Base(channel)), kReplyOk);
    EXPECT_EQ(reply_[0], SlaveAddress);
    EXPECT_EQ(reply_[1], 0x04);
    // The byte count for 14 registers of two bytes. The data follows this byte, which is why
    // decoding starts at offset 3.
    EXPECT_EQ(reply_[2], 28);
    const MeasBlock got = DecodeMeasBlock(std::span(reply_).subspan(3, kMeasImageBytes));
    EXPECT_EQ(got.AdcCounts, expected.AdcCounts);
    EXPECT_EQ(got.Concentration, expected.Concentration);
    EXPECT_EQ(got.Temperature, expected.Temperature);
    EXPECT_EQ(got.BatteryMillivolts, expected.BatteryMillivolts);
    EXPECT_EQ(got.OffStateCurrent, expected.OffStateCurrent);
  }
}

TEST_F(PtySlaveTest, LiveMeasurementsDecodeToPlausibleValues) {
  ASSERT_EQ(ReadMeasBlock(port_.fd(), reply_, 0), kReplyOk);
  const MeasBlock got = DecodeMeasBlock(std::span(reply_).subspan(3, kMeasImageBytes));
  EXPECT_GT(got.Concentration, 0.5F);
  EXPECT_LT(got.Concentration, 2.0F);
  EXPECT_GT(got.BatteryMillivolts, 3300);
  EXPECT_LE(got.BatteryCapacity, 100);
}

TEST_F(PtySlaveTest, ParameterBlocksOfBothChannelsReachThePanel) {
  for (int channel : {0, 1}) {
    ASSERT_EQ(ReadParamBlock(port_.fd(), reply_, Base(channel)), kReplyOk);
    EXPECT_EQ(reply_[2], 52);
    // The image is copied under the lock and compared after it is released.
    const ParamImage expected = [&] {
      auto lock = slave_.ModelLock();
      return slave_.Model().ParamImageOf(channel);
    }();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reply_.begin() + 3));
  }
  // The loop ended with channel 1, so reply_ still holds the second channel's block.
  EXPECT_EQ(DecodeParamBlock(std::span(reply_).subspan(3, kParamImageBytes)).Name, "Окс");
}

TEST_F(PtySlaveTest, BlockWriteIsWhatTheNextReadReturns) {
  ParamBlock block = ModelParameters(0);
  block.MeasPeriod = 7;
  block.UpperThreshold1 = 3.25F;
  block.Name = "Тест";
  // The top bit is set, so a path that treated the counts as signed would show.
  block.AdcCalValue2 = 0x8000;
  ParamImage image = EncodeParamBlock(block);
  image[42] = 0xFF;  // a Rounding pattern no text would give
  image[43] = 0xBF;
  // Taken before the write, so the last check can show that writing one channel's block leaves the
  // other untouched.
  const ParamImage channel2Before = [&] {
    auto lock = slave_.ModelLock();
    return slave_.Model().ParamImageOf(1);
  }();

  ASSERT_EQ(WriteParamBlock(port_.fd(), image, 0), kReplyOk);
  ASSERT_EQ(ReadParamBlock(port_.fd(), reply_, 0), kReplyOk);

  // The raw bytes are compared, not the decoded fields, because bytes 42 and 43 must come back
  // exactly as sent even though no text encodes to them.
  EXPECT_TRUE(std::equal(image.begin(), image.end(), reply_.begin() + 3));
  EXPECT_EQ(DecodeParamBlock(std::span(reply_).subspan(3, kParamImageBytes)).Name, "Тест");
  ASSERT_EQ(ReadParamBlock(port_.fd(), reply_, 32), kReplyOk);
  EXPECT_TRUE(std::equal(channel2Before.begin(), channel2Before.end(), reply_.begin() + 3));
}

struct CommandCase {
  std::uint8_t reg;
  int channel;
};

// Adds one to the channel, so {48, 1} becomes Channel2Register48. The result has to be unique and
// purely alphanumeric to serve as a test name.
std::string CaseName(const CommandCase& c) {
  return "Channel" + std::to_string(c.channel + 1) + "Register" + std::to_string(c.reg);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandCase. Without it, a failure would print the struct as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* out) {
  *out << CaseName(c);
}

class PtySlaveCalibration : public PtySlaveTest,
                            public ::testing::WithParamInterface<CommandCase> {};

// Calibrating at the present counts must make the reading equal the calibration concentration
// exactly. For register 49 of channel 1, command is 49 - 32 = 17, so AdcCalValue becomes 1234 and
// the concentration must read CalConc. The counts are frozen first, since a moving reading would
// no longer match the stored point.
TEST_P(PtySlaveCalibration, CommandTakesTheCountsAndTheReadingFollows) {
  const auto [reg, channel] = GetParam();
  const std::uint16_t counts = 1234;
  Freeze(channel, counts);
  const ParamBlock params = ModelParameters(channel);
  const int command = reg - Base(channel);
  const float target = command == 16 ? 0.0F : command == 17 ? params.CalConc : params.CalConc2;

  ASSERT_EQ(WriteCommandRegister(port_.fd(), kCommand, reg), kReplyOk);

  ASSERT_EQ(ReadParamBlock(port_.fd(), reply_, Base(channel)), kReplyOk);
  const auto image = std::span(reply_).subspan(3, kParamImageBytes);
  const ParamBlock after = DecodeParamBlock(image);
  const std::array<std::uint16_t, 3> adc = {after.AdcCalZero, after.AdcCalValue,
                                            after.AdcCalValue2};
  const std::array<std::uint16_t, 3> adcBefore = {params.AdcCalZero, params.AdcCalValue,
                                                  params.AdcCalValue2};
  // Only the point that belongs to the command may change. The other two must keep the values read
  // before the write.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(adc[static_cast<std::size_t>(k)],
              k == command - 16 ? counts : adcBefore[static_cast<std::size_t>(k)]);
  }
  // Bytes 32 to 37 are registers 16 to 18 of the block, two bytes each.
  EXPECT_TRUE(std::all_of(image.begin() + 32, image.begin() + 38, [](auto b) { return b == 0; }))
      << "the command registers read 0 again";
  ASSERT_EQ(ReadMeasBlock(port_.fd(), reply_, Base(channel)), kReplyOk);
  EXPECT_EQ(DecodeMeasBlock(std::span(reply_).subspan(3, kMeasImageBytes)).Concentration, target);
}

INSTANTIATE_TEST_SUITE_P(SixButtons, PtySlaveCalibration,
                         ::testing::Values(CommandCase{16, 0}, CommandCase{17, 0},
                                           CommandCase{18, 0}, CommandCase{48, 1},
                                           CommandCase{49, 1}, CommandCase{50, 1}),
                         [](const auto& info) { return CaseName(info.param); });

TEST_F(PtySlaveTest, CommandGetsTheNormalWriteReply) {
  // Request and reply are written out with their CRC bytes, so this check does not depend on
  // AppendCrc.
  port_.Send({0x01, 0x10, 0x00, 0x10, 0x00, 0x01, 0x02, 0x01, 0x00, 0xA5, 0x50});
  EXPECT_EQ(port_.Receive(8), (Bytes{0x01, 0x10, 0x00, 0x10, 0x00, 0x01, 0x00, 0x0C}));
  EXPECT_TRUE(port_.NothingAheadOfAMarker()) << "nothing after the reply";
}

TEST_F(PtySlaveTest, RequestsAreRecordedInOrderAndCleared) {
  ASSERT_EQ(ReadMeasBlock(port_.fd(), reply_, 32), kReplyOk);
  ASSERT_EQ(WriteCommandRegister(port_.fd(), kCommand, 17), kReplyOk);
  // The log holds whole frames with their CRC. It can be read without a wait only if a request is
  // recorded by the time its reply has come in.
  EXPECT_EQ(
      slave_.Requests(),
      (std::vector<Bytes>{{0x01, 0x04, 0x00, 0x20, 0x00, 0x0E, 0x70, 0x04},
                          {0x01, 0x10, 0x00, 0x11, 0x00, 0x01, 0x02, 0x01, 0x00, 0xA4, 0x81}}));
  slave_.ClearRequests();
  EXPECT_TRUE(slave_.Requests().empty());
}

TEST_F(PtySlaveTest, FramesForAnotherSlaveAreIgnored) {
  // Both in one burst: only the second one, for slave 1, is answered.
  Bytes both = WithCrc({0x02, 0x04, 0x00, 0x00, 0x00, 0x0E});
  const Bytes ours = WithCrc({0x01, 0x03, 0x00, 0x0B, 0x00, 0x01});
  both.insert(both.end(), ours.begin(), ours.end());
  port_.Send(both);
  const Bytes reply = port_.Receive(7);
  ASSERT_EQ(reply.size(), 7U);
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 3), (Bytes{0x01, 0x03, 0x02}));
  EXPECT_TRUE(port_.NothingAheadOfAMarker());
  // The foreign frame, our own and the marker: a request is recorded even when it gets no answer.
  EXPECT_EQ(slave_.Requests().size(), 3U);
}

TEST_F(PtySlaveTest, BadCrcGetsNoAnswerAndTheNextFrameDoes) {
  Bytes spoiled = WithCrc({0x01, 0x04, 0x00, 0x00, 0x00, 0x0E});
  // Byte 7 is the last CRC byte of the 8-byte frame, so the frame keeps its length and only the
  // check fails.
  spoiled[7] ^= 0x40;
  port_.Send(spoiled);
  const Bytes answers = port_.AnswersToRepeatedMarker();
  ASSERT_FALSE(answers.empty()) << "the slave never answered again";
  // More than one marker may have been answered if a reply came later than a retry, so any whole
  // number of 7-byte answers is accepted.
  EXPECT_EQ(answers.size() % PanelPort::kMarkerReplyLength, 0U) << "an answer to the spoiled frame";
  const auto requests = slave_.Requests();
  EXPECT_TRUE(std::all_of(requests.begin(), requests.end(), [](const Bytes& r) {
    return r == PanelPort::kMarker;
  })) << "the spoiled frame was taken as a request";
  ASSERT_EQ(ReadMeasBlock(port_.fd(), reply_, 0), kReplyOk);
}

// Both frames are given without their CRC, which the test adds. The reply repeats the function
// with the top bit set, so 0x04 becomes 0x84, and then carries the exception code.
struct ExceptionCase {
  const char* name;
  Bytes request;
  Bytes reply;
};

void PrintTo(const ExceptionCase& c, std::ostream* out) {
  *out << c.name;
}

class PtySlaveExceptions : public PtySlaveTest,
                           public ::testing::WithParamInterface<ExceptionCase> {};

TEST_P(PtySlaveExceptions, AnswersWithTheExceptionCode) {
  port_.Send(WithCrc(GetParam().request));
  EXPECT_EQ(port_.Receive(5), WithCrc(GetParam().reply));
}

// The map has 14 input and 26 holding registers per channel. Input register 14 is therefore the
// first one past its block, a read of 33 holding registers from 0 crosses the unmapped 26 to 31,
// and 0x3A is 58, just past the second block at 32 + 26. The frame of unknown function has no
// length to go by, so its answer comes only after the line falls silent.
INSTANTIATE_TEST_SUITE_P(
    Refusals, PtySlaveExceptions,
    ::testing::Values(
        ExceptionCase{"ReadCoils", {0x01, 0x01, 0x00, 0x00, 0x00, 0x08}, {0x01, 0x81, 0x01}},
        ExceptionCase{"UnknownFunctionEndedBySilence", {0x01, 0x11}, {0x01, 0x91, 0x01}},
        ExceptionCase{
            "InputOutsideTheMap", {0x01, 0x04, 0x00, 0x0E, 0x00, 0x01}, {0x01, 0x84, 0x02}},
        ExceptionCase{
            "HoldingAcrossTheGap", {0x01, 0x03, 0x00, 0x00, 0x00, 0x21}, {0x01, 0x83, 0x02}},
        ExceptionCase{"WriteOutsideTheMap",
                      {0x01, 0x10, 0x00, 0x3A, 0x00, 0x01, 0x02, 0x01, 0x00},
                      {0x01, 0x90, 0x02}},
        ExceptionCase{"QuantityZero", {0x01, 0x04, 0x00, 0x00, 0x00, 0x00}, {0x01, 0x84, 0x03}}),
    [](const auto& info) { return std::string(info.param.name); });

// What each fault looks like through the panel's four transactions, every
// request of them faulted.
struct FaultCase {
  const char* name;
  Fault fault;
  int status;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

class PtySlaveFaults : public PtySlaveTest, public ::testing::WithParamInterface<FaultCase> {};

// The four transactions touch addresses of both channels, because a fault set without a channel
// applies to each of them.
TEST_P(PtySlaveFaults, EveryTransactionSeesTheFault) {
  const auto [name, fault, status] = GetParam();
  slave_.SetFault(fault);
  const ParamImage image = EncodeParamBlock(ModelParameters(0));
  EXPECT_EQ(ReadMeasBlock(port_.fd(), reply_, 0), status);
  EXPECT_EQ(ReadParamBlock(port_.fd(), reply_, 32), status);
  EXPECT_EQ(WriteParamBlock(port_.fd(), image, 0), status);
  EXPECT_EQ(WriteCommandRegister(port_.fd(), kCommand, 50), status);

  slave_.SetFault(Fault::None);
  // Passes only if nothing left over from the faulted replies is taken for part of this one.
  EXPECT_EQ(ReadMeasBlock(port_.fd(), reply_, 0), kReplyOk) << "the device recovers";
}

// The panel has fewer statuses than there are faults. An exception reply is 5 bytes, fewer than
// the 8, 33 or 57 it waits for, so it counts as short. A whole frame with the wrong address or
// function is reported as kReplyBadCrc, although its CRC is good.
INSTANTIATE_TEST_SUITE_P(
    Faults, PtySlaveFaults,
    ::testing::Values(FaultCase{"Silent", Fault::Silent, kReplyShort},
                      FaultCase{"Exception", Fault::ExceptionReply, kReplyShort},
                      FaultCase{"BadCrc", Fault::BadCrc, kReplyBadCrc},
                      FaultCase{"Short", Fault::ShortReply, kReplyShort},
                      FaultCase{"Garbage", Fault::GarbageAhead, kReplyBadCrc},
                      FaultCase{"ForeignAddress", Fault::ForeignAddress, kReplyBadCrc},
                      FaultCase{"OtherFunction", Fault::OtherFunction, kReplyBadCrc}),
    [](const auto& info) { return std::string(info.param.name); });

// The reply as it leaves the slave for the two faults that change its head:
// still a whole frame with a good CRC, only not the one asked for.
TEST_F(PtySlaveTest, ForeignAddressAndOtherFunctionKeepAWholeFrame) {
  const Bytes request = WithCrc({0x01, 0x04, 0x00, 0x00, 0x00, 0x0E});
  port_.Send(request);
  const Bytes good = port_.Receive(33);
  ASSERT_EQ(good.size(), 33U);

  slave_.SetFault(Fault::ForeignAddress);
  port_.Send(request);
  // The CRC is cut off because it covers the head that is about to change. WithCrc then works out
  // the new one.
  Bytes expected = Bytes(good.begin(), good.end() - 2);
  expected[0] = 0x02;
  EXPECT_EQ(port_.Receive(33), WithCrc(expected));

  slave_.SetFault(Fault::OtherFunction);
  port_.Send(request);
  // The address goes back to 1, since this fault alters the function alone. A read of 0x04 comes
  // back as 0x03, and the write of 0x10 below as 0x06.
  expected[0] = 0x01;
  expected[1] = 0x03;
  EXPECT_EQ(port_.Receive(33), WithCrc(expected));

  port_.Send(WithCrc({0x01, 0x10, 0x00, 0x30, 0x00, 0x01, 0x02, 0x00, 0x00}));
  EXPECT_EQ(port_.Receive(8), WithCrc({0x01, 0x06, 0x00, 0x30, 0x00, 0x01}));
}

// A slave that serves for days keeps only the most recent requests.
TEST_F(PtySlaveTest, KeepsOnlyTheMostRecentRequests) {
  // Five more than the log holds, so exactly the first five must have dropped out.
  constexpr std::size_t kSent = PtySlave::kRequestsKept + 5;
  std::vector<Bytes> sent;
  for (std::size_t i = 0; i < kSent; ++i) {
    // The remainder keeps the address within the 14 input registers, so each request gets a normal
    // 7-byte reply.
    sent.push_back(WithCrc({0x01, 0x04, 0x00, static_cast<std::uint8_t>(i % 14), 0x00, 0x01}));
    port_.Send(sent.back());
    if (i % 50 == 49) {
      // Lets the slave keep up, so no request is lost to a full line.
      const auto end = Clock::now() + kReplyDeadline;
      // The log stops growing at kRequestsKept. Without the cap, the wait would run to its
      // deadline once i + 1 passes that number.
      while (slave_.Requests().size() < std::min(i + 1, PtySlave::kRequestsKept) &&
             Clock::now() < end) {
        std::this_thread::sleep_for(kPollStep);
      }
      // Nobody reads these replies, about 350 bytes for each 50 requests, so they are thrown away
      // before they fill the line.
      DiscardWaiting(port_.fd());
    }
  }
  const auto end = Clock::now() + kReplyDeadline;
  while (slave_.Requests().back() != sent.back() && Clock::now() < end) {
    std::this_thread::sleep_for(kPollStep);
  }
  const auto kept = slave_.Requests();
  // Has to hold before the comparison below, which steps through sent once for each kept request.
  ASSERT_EQ(kept.size(), PtySlave::kRequestsKept);
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), sent.end() - PtySlave::kRequestsKept))
      << "the oldest requests go first";
}

TEST_F(PtySlaveTest, ExceptionReplyIsCode04AndChangesNothing) {
  slave_.SetFault(Fault::ExceptionReply);
  port_.Send(WithCrc({0x01, 0x06, 0x00, 0x01, 0x00, 0x63}));
  EXPECT_EQ(port_.Receive(5), WithCrc({0x01, 0x86, 0x04}));
  // The refused request would have written 0x63 to register 1, the measuring period of the first
  // channel.
  EXPECT_NE(ModelParameters(0).MeasPeriod, 0x63);
}

TEST_F(PtySlaveTest, GarbageComesAheadOfAnIntactReply) {
  slave_.SetFault(Fault::GarbageAhead);
  port_.Send(WithCrc({0x01, 0x03, 0x00, 0x0B, 0x00, 0x01}));
  const Bytes got = port_.Receive(8);
  ASSERT_GT(got.size(), 7U);
  // The reply is the last thing sent, so its 7 bytes are counted from the end, whatever came ahead
  // of them.
  const Bytes tail(got.end() - 7, got.end());
  EXPECT_TRUE(CrcMatches(tail)) << "the reply itself is whole";
  EXPECT_EQ(tail[1], 0x03);
}

TEST_F(PtySlaveTest, OneChannelDeadWhileTheOtherAnswers) {
  // This argument counts channels from 1, unlike the model's index, so 2 means the block at
  // register 32.
  slave_.SetFault(Fault::Silent, 2);
  EXPECT_EQ(ReadMeasBlock(port_.fd(), reply_, 0), kReplyOk);
  EXPECT_EQ(ReadMeasBlock(port_.fd(), reply_, 32), kReplyShort);
  EXPECT_EQ(ReadParamBlock(port_.fd(), reply_, 32), kReplyShort);
  EXPECT_EQ(WriteCommandRegister(port_.fd(), kCommand, 49), kReplyShort);
  EXPECT_EQ(WriteCommandRegister(port_.fd(), kCommand, 17), kReplyOk);

  slave_.SetFault(Fault::BadCrc, 1);
  EXPECT_EQ(ReadMeasBlock(port_.fd(), reply_, 0), kReplyBadCrc);
  // Setting a fault on channel 1 leaves the one on channel 2 in place. Only the call without a
  // channel clears both.
  EXPECT_EQ(ReadMeasBlock(port_.fd(), reply_, 32), kReplyShort);

  slave_.SetFault(Fault::None);
  EXPECT_EQ(ReadMeasBlock(port_.fd(), reply_, 32), kReplyOk) << "both channels back";
  EXPECT_EQ(ReadMeasBlock(port_.fd(), reply_, 0), kReplyOk);
}

TEST_F(PtySlaveTest, PulledCableHangsUpThePortAndAPluggedOneServesAgain) {
  const std::string oldPath = slave_.PortPath();
  slave_.PullCable();
  EXPECT_FALSE(slave_.CablePlugged());
  pollfd hangup{port_.fd(), POLLIN, 0};
  // The timeout is zero, so the hangup must already be visible when PullCable returns. POLLHUP is
  // reported even though only POLLIN was asked for.
  ASSERT_EQ(poll(&hangup, 1, 0), 1);
  EXPECT_NE(hangup.revents & POLLHUP, 0);
  EXPECT_NE(ReadMeasBlock(port_.fd(), reply_, 0), kReplyOk);

  slave_.PlugCable();
  EXPECT_TRUE(slave_.CablePlugged());
  // Plugging in again gives a new path, so port_ stays dead and the panel has to open a fresh
  // port.
  EXPECT_NE(slave_.PortPath(), oldPath);
  PanelPort fresh(slave_.PortPath());
  ASSERT_EQ(fresh.status(), kPortOpen);
  EXPECT_EQ(ReadMeasBlock(fresh.fd(), reply_, 32), kReplyOk);
}

TEST_F(PtySlaveTest, PanelReconnectsToTheSamePort) {
  ASSERT_EQ(ReadMeasBlock(port_.fd(), reply_, 0), kReplyOk);
  // On Linux the master side sees a hangup while nobody holds the terminal end open. The slave has
  // to outlast that and keep its path, as no cable was pulled.
  port_.Close();                        // the panel disconnects ...
  PanelPort second(slave_.PortPath());  // ... and connects again
  ASSERT_EQ(second.status(), kPortOpen);
  EXPECT_EQ(ReadMeasBlock(second.fd(), reply_, 0), kReplyOk);
}

}  // namespace
}  // namespace zorit::sim
