/*
 * Checks the slave's protocol logic in memory, with no port, thread or real waiting. Three parts
 * are covered in turn: the CRC, the answer ServeRequest gives to one whole frame against a
 * DeviceModel, and the cutting of a byte stream into frames by FrameSplitter. The splitter is told
 * the time on each call, so its silence rule is tested to the exact instant by passing chosen time
 * points.
 */
#include "sim/rtu_slave.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "link/modbus_rtu.h"
#include "sim/frame_splitter.h"

namespace zorit::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Works on its own copy, so shared constants such as kRead can be built from plain frames and the
// argument stays as it was.
Bytes WithCrc(Bytes frame) {
  AppendCrc(frame);
  return frame;
}

TEST(SlaveCrc, KnownFramesOfTheDevice) {
  // With no bytes to process, the result is the CRC's starting value.
  EXPECT_EQ(SlaveCrc16({}), 0xFFFF);
  EXPECT_EQ(WithCrc({0x01, 0x04, 0x00, 0x00, 0x00, 0x0E}),
            (Bytes{0x01, 0x04, 0x00, 0x00, 0x00, 0x0E, 0x71, 0xCE}));
  EXPECT_EQ(WithCrc({0x01, 0x03, 0x00, 0x20, 0x00, 0x1A}),
            (Bytes{0x01, 0x03, 0x00, 0x20, 0x00, 0x1A, 0xC5, 0xCB}));
  EXPECT_EQ(WithCrc({0x01, 0x10, 0x00, 0x10, 0x00, 0x01}),
            (Bytes{0x01, 0x10, 0x00, 0x10, 0x00, 0x01, 0x00, 0x0C}));
  EXPECT_TRUE(CrcMatches(Bytes{0x01, 0x10, 0x00, 0x32, 0x00, 0x01, 0x02, 0x01, 0x00, 0xA3, 0xD2}));
  // The same frame with its two CRC bytes swapped must be refused, which pins the low-byte-first
  // order.
  EXPECT_FALSE(CrcMatches(Bytes{0x01, 0x10, 0x00, 0x32, 0x00, 0x01, 0x02, 0x01, 0x00, 0xD2, 0xA3}));
}

// The table-driven CRC of the slave and the bit-by-bit one of the panel are
// written independently; they must agree on every run of bytes.
TEST(SlaveCrc, AgreesWithThePanelsCrcOnRandomRuns) {
  // The fixed seed makes a failing run repeatable.
  std::mt19937 random(20260101);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int run = 0; run < 2000; ++run) {
    // Lengths run from 0 to 255, because the panel's function takes its length as one byte. Over
    // 2000 runs each length comes up at least seven times.
    Bytes bytes(static_cast<std::size_t>(run % 256));
    for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(random));
    ASSERT_EQ(SlaveCrc16(bytes), ModbusCrc16(bytes.data(), static_cast<std::uint8_t>(bytes.size())))
        << "length " << bytes.size();
  }
}

// replyLength counts the whole reply with its CRC: a measurement block is 3 + 28 + 2 = 33 bytes.
// The head may stop before the data, so the block cases need not know the model's readings.
struct ServeCase {
  const char* name;
  Bytes request;                   // without its CRC
  std::optional<Bytes> replyHead;  // the reply's first bytes; nothing for silence
  std::size_t replyLength;
};

void PrintTo(const ServeCase& c, std::ostream* out) {
  *out << c.name;
}

class ServeRequestTest : public ::testing::TestWithParam<ServeCase> {};

TEST_P(ServeRequestTest, AnswersAsAModbusSlave) {
  // A new model for each case, so a write in one cannot affect another.
  DeviceModel model;
  const ServeCase& c = GetParam();
  const auto reply = ServeRequest(model, WithCrc(c.request));
  if (!c.replyHead) {
    EXPECT_EQ(reply, std::nullopt);
    return;
  }
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->size(), c.replyLength);
  EXPECT_TRUE(CrcMatches(*reply));
  EXPECT_EQ(
      Bytes(reply->begin(), reply->begin() + static_cast<std::ptrdiff_t>(c.replyHead->size())),
      *c.replyHead);
}

// The quantity is judged before the address: 126 registers from 0 also run past the map, yet the
// code is 03 and not 02. In ByteCountWrong the four data bytes agree with the byte count, so the
// refusal rests on one register needing two. Address 0 is the broadcast address, which gets no
// reply even to a read.
INSTANTIATE_TEST_SUITE_P(
    Frames, ServeRequestTest,
    ::testing::Values(
        ServeCase{"MeasBlock1", {1, 0x04, 0, 0, 0, 14}, Bytes{1, 0x04, 28}, 33},
        ServeCase{"MeasBlock2", {1, 0x04, 0, 32, 0, 14}, Bytes{1, 0x04, 28}, 33},
        ServeCase{"ParamBlock2", {1, 0x03, 0, 32, 0, 26}, Bytes{1, 0x03, 52}, 57},
        ServeCase{"CommandWrite",
                  {1, 0x10, 0, 0x10, 0, 1, 2, 1, 0},
                  Bytes{1, 0x10, 0, 0x10, 0, 1, 0x00, 0x0C},
                  8},
        ServeCase{"SingleWriteEchoes", {1, 0x06, 0, 33, 0, 5}, Bytes{1, 0x06, 0, 33, 0, 5}, 8},
        ServeCase{"OtherSlave", {2, 0x04, 0, 0, 0, 14}, std::nullopt, 0},
        ServeCase{"BroadcastWrite", {0, 0x06, 0, 33, 0, 5}, std::nullopt, 0},
        ServeCase{"BroadcastRead", {0, 0x04, 0, 0, 0, 14}, std::nullopt, 0},
        ServeCase{"ReadCoils", {1, 0x01, 0, 0, 0, 1}, Bytes{1, 0x81, 0x01}, 5},
        ServeCase{"ReportSlaveId", {1, 0x11}, Bytes{1, 0x91, 0x01}, 5},
        ServeCase{"InputBeyondBlock", {1, 0x04, 0, 14, 0, 1}, Bytes{1, 0x84, 0x02}, 5},
        ServeCase{"HoldingBeyondBlock", {1, 0x03, 0, 26, 0, 1}, Bytes{1, 0x83, 0x02}, 5},
        ServeCase{"SingleWriteBeyond", {1, 0x06, 0, 58, 0, 5}, Bytes{1, 0x86, 0x02}, 5},
        ServeCase{"QuantityZero", {1, 0x03, 0, 0, 0, 0}, Bytes{1, 0x83, 0x03}, 5},
        ServeCase{"QuantityAboveLimit", {1, 0x04, 0, 0, 0, 126}, Bytes{1, 0x84, 0x03}, 5},
        ServeCase{
            "ByteCountWrong", {1, 0x10, 0, 0x10, 0, 1, 4, 1, 0, 0, 0}, Bytes{1, 0x90, 0x03}, 5},
        // A multiple write that ends inside its head has no byte count to
        // check and no data: a broken frame, however its CRC came out.
        ServeCase{"MultipleWriteCutInItsHead", {1, 0x10, 0, 0x10}, std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServeRequest, BroadcastWriteTakesEffectWithoutAReply) {
  DeviceModel model;
  ASSERT_EQ(ServeRequest(model, WithCrc({0, 0x06, 0, 33, 0, 9})), std::nullopt);
  // Register 33 is 32 + 1, the measuring period in the second channel's block.
  EXPECT_EQ(model.Parameters(1).MeasPeriod, 9);
}

TEST(ServeRequest, ReadReplyCarriesTheRegistersHighByteFirst) {
  DeviceModel model;
  ParamBlock block = model.Parameters(0);
  block.HeatingTime = 0x1234;
  model.SetParameters(0, block);
  const auto reply = ServeRequest(model, WithCrc({1, 0x03, 0, 11, 0, 1}));
  ASSERT_TRUE(reply.has_value());
  // Holding register 11 is HeatingTime, and the two unequal bytes make a swapped order visible.
  EXPECT_EQ(*reply, WithCrc({1, 0x03, 2, 0x12, 0x34}));
}

using Clock = FrameSplitter::Clock;
const Clock::time_point kT0 = Clock::time_point{} + std::chrono::hours{1};
constexpr std::chrono::milliseconds kGap = kInterFrameSilence;
// Has to be shorter than kGap, since the tests use it for a pause that does not end a frame.
constexpr std::chrono::microseconds kMoment{100};

Bytes Concat(const Bytes& a, const Bytes& b) {
  Bytes all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

const Bytes kRead = WithCrc({1, 0x04, 0, 0, 0, 14});
const Bytes kWrite = WithCrc({1, 0x10, 0, 0x10, 0, 1, 2, 1, 0});

TEST(FrameSplitter, BackToBackFramesOfKnownLengthNeedNoSilence) {
  FrameSplitter splitter;
  splitter.Feed(Concat(kRead, kWrite), kT0);
  // Both lengths follow from the bytes themselves: a read request is 8 bytes, and the write is 7
  // of head, 2 of data as its byte count says, and 2 of CRC. With nothing left in the buffer there
  // is no deadline to wait for.
  EXPECT_EQ(splitter.TakeFrames(kT0), (std::vector<Frame>{kRead, kWrite}));
  EXPECT_EQ(splitter.SilenceDeadline(), std::nullopt);
}

TEST(FrameSplitter, BurstLongerThanTheLongestFrameIsCutIntoItsFrames) {
  Bytes image(52, 0x5A);
  Bytes blockWrite = {1, 0x10, 0, 0, 0, 26, 52};
  blockWrite.insert(blockWrite.end(), image.begin(), image.end());
  blockWrite = WithCrc(blockWrite);
  Bytes burst;
  for (int i = 0; i < 5; ++i) {
    // Each frame is 7 + 52 + 2 = 61 bytes, so the burst is 305.
    burst = Concat(burst, blockWrite);
  }
  ASSERT_GT(burst.size(), kMaxFrameBytes);
  FrameSplitter splitter;
  splitter.Feed(burst, kT0);
  EXPECT_EQ(splitter.TakeFrames(kT0), std::vector<Frame>(5, blockWrite));
}

TEST(FrameSplitter, FrameArrivingInPiecesIsJoined) {
  FrameSplitter splitter;
  // The cut falls before the byte count at index 6, so the length cannot be known from the first
  // piece.
  const auto half = kWrite.begin() + 5;
  splitter.Feed(Bytes(kWrite.begin(), half), kT0);
  EXPECT_TRUE(splitter.TakeFrames(kT0).empty());
  splitter.Feed(Bytes(half, kWrite.end()), kT0 + kMoment);
  EXPECT_EQ(splitter.TakeFrames(kT0 + kMoment), std::vector<Frame>{kWrite});
}

TEST(FrameSplitter, BadCrcSilencesTheSlaveUntilTheLineIsQuiet) {
  FrameSplitter splitter;
  Bytes spoiled = kRead;
  spoiled.back() ^= 0x01;
  splitter.Feed(Concat(spoiled, kRead), kT0);
  splitter.Feed(kRead, kT0 + kMoment);
  EXPECT_TRUE(splitter.TakeFrames(kT0 + kMoment).empty());
  // The deadline counts from the last bytes fed, not from the bad frame, so traffic keeps
  // extending it. Good frames that arrive meanwhile are lost, and bytes fed exactly at the
  // deadline count as a new start.
  ASSERT_EQ(splitter.SilenceDeadline(), kT0 + kMoment + kGap);
  splitter.Feed(kRead, kT0 + kMoment + kGap);
  EXPECT_EQ(splitter.TakeFrames(kT0 + kMoment + kGap), std::vector<Frame>{kRead});
}

TEST(FrameSplitter, FrameOfUnknownFunctionEndsAtSilence) {
  FrameSplitter splitter;
  const Bytes reportId = WithCrc({1, 0x11});
  splitter.Feed(reportId, kT0);
  // Without a known length, silence alone ends the frame: nothing is given out 100 microseconds
  // early, and the frame is there at exactly kGap.
  EXPECT_TRUE(splitter.TakeFrames(kT0 + kGap - kMoment).empty());
  EXPECT_EQ(splitter.TakeFrames(kT0 + kGap), std::vector<Frame>{reportId});
}

TEST(FrameSplitter, MultipleWriteEndingInsideItsHeadIsDroppedAtSilence) {
  FrameSplitter splitter;
  // Its CRC is good, but six bytes end before the byte count, so it is not handed out even after
  // silence.
  const Bytes cut = WithCrc({1, 0x10, 0, 0x10});
  splitter.Feed(cut, kT0);
  EXPECT_TRUE(splitter.TakeFrames(kT0 + kGap).empty());
  splitter.Feed(kWrite, kT0 + 2 * kGap);
  EXPECT_EQ(splitter.TakeFrames(kT0 + 2 * kGap), std::vector<Frame>{kWrite});
}

TEST(FrameSplitter, FrameCutShortIsDroppedAndTheNextOneStands) {
  FrameSplitter splitter;
  // Five of the eight bytes. Silence must clear them, or the next frame would be joined to them.
  splitter.Feed(Bytes(kRead.begin(), kRead.begin() + 5), kT0);
  EXPECT_TRUE(splitter.TakeFrames(kT0 + kGap).empty());
  splitter.Feed(kRead, kT0 + 2 * kGap);
  EXPECT_EQ(splitter.TakeFrames(kT0 + 2 * kGap), std::vector<Frame>{kRead});
}

TEST(FrameSplitter, ResetForgetsHalfAFrame) {
  FrameSplitter splitter;
  splitter.Feed(Bytes(kRead.begin(), kRead.begin() + 4), kT0);
  // The next bytes come within the silence, so without the reset the old four would be joined to
  // them and 01 04 00 00 01 04 00 00 would be cut off as the first frame.
  splitter.Reset();
  splitter.Feed(kRead, kT0 + kMoment);
  EXPECT_EQ(splitter.TakeFrames(kT0 + kMoment), std::vector<Frame>{kRead});
}

}  // namespace
}  // namespace zorit::sim
