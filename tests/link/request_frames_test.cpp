// The requests as they leave the port, byte for byte. The device end stays
// silent, so every transaction here also ends with nothing to read.

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "link/modbus_rtu.h"
#include "tests/link/pty_pair.h"

namespace zorit {
namespace {

using testing::Bytes;

using Transaction = std::function<int(PortDescriptor)>;

// One row of the table: send runs a whole transaction on an open port, and expected is the full
// frame including its CRC. The name becomes the test's suffix, so it must be unique and use only
// letters, digits or underscores.
struct FrameCase {
  const char* name;
  Transaction send;
  Bytes expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of dumping the
// struct's raw bytes.
void PrintTo(const FrameCase& c, std::ostream* out) {
  *out << c.name;
}

// The reply buffer lives only for the call, as these cases look at the status and the bytes sent,
// never at a reply.
Transaction MeasRead(std::uint16_t start) {
  return [start](PortDescriptor port) {
    ReplyBuffer reply{};
    return ReadMeasBlock(port, reply, start);
  };
}

Transaction ParamRead(std::uint16_t start) {
  return [start](PortDescriptor port) {
    ReplyBuffer reply{};
    return ReadParamBlock(port, reply, start);
  };
}

// The payload is one register, so the frames carry count 0x0001 and byte count 0x02 before 0x01,
// 0x00.
Transaction CommandWrite(std::uint8_t registerAddress) {
  return [registerAddress](PortDescriptor port) {
    const std::array<std::uint8_t, 2> command{0x01, 0x00};
    return WriteCommandRegister(port, command, registerAddress);
  };
}

// The block is captured by value because the lambda runs long after the table's temporaries are
// gone.
Transaction BlockWrite(std::array<std::uint8_t, 52> data, std::uint16_t start) {
  return [data, start](PortDescriptor port) { return WriteParamBlock(port, data, start); };
}

// Runs from 0xA0 to 0xD3 without repeating, so a swapped, dropped or shifted byte changes the
// frame.
std::array<std::uint8_t, 52> CountingBlock() {
  std::array<std::uint8_t, 52> data{};
  std::iota(data.begin(), data.end(), std::uint8_t{0xA0});
  return data;
}

// 52 bytes make 26 registers, hence count 0x001A and byte count 0x34; with 7 header and 2 CRC
// bytes the frame is 61 long.
Bytes ZeroBlockWriteFrame() {
  Bytes frame{0x01, 0x10, 0x00, 0x00, 0x00, 0x1A, 0x34};
  frame.resize(frame.size() + 52, 0x00);
  frame.push_back(0xB7);
  frame.push_back(0x69);
  return frame;
}

// The start register's high byte and the data bytes in their order, checked
// against a CRC computed apart from the code under test.
Bytes CountingBlockWriteFrame() {
  Bytes frame{0x01, 0x10, 0x01, 0x20, 0x00, 0x1A, 0x34};
  const auto data = CountingBlock();
  frame.insert(frame.end(), data.begin(), data.end());
  return testing::WithCrc(frame);
}

// Register addresses go high byte first, the CRC low byte first: start 0x1234 is sent as 0x12,
// 0x34.
const FrameCase kFrames[] = {
    {"MeasRead0", MeasRead(0), {0x01, 0x04, 0x00, 0x00, 0x00, 0x0E, 0x71, 0xCE}},
    {"MeasRead32", MeasRead(32), {0x01, 0x04, 0x00, 0x20, 0x00, 0x0E, 0x70, 0x04}},
    {"MeasReadHighStart", MeasRead(0x1234), testing::WithCrc({0x01, 0x04, 0x12, 0x34, 0x00, 0x0E})},
    {"ParamRead0", ParamRead(0), {0x01, 0x03, 0x00, 0x00, 0x00, 0x1A, 0xC4, 0x01}},
    {"ParamRead32", ParamRead(32), {0x01, 0x03, 0x00, 0x20, 0x00, 0x1A, 0xC5, 0xCB}},
    {"Command16",
     CommandWrite(16),
     {0x01, 0x10, 0x00, 0x10, 0x00, 0x01, 0x02, 0x01, 0x00, 0xA5, 0x50}},
    {"Command17",
     CommandWrite(17),
     {0x01, 0x10, 0x00, 0x11, 0x00, 0x01, 0x02, 0x01, 0x00, 0xA4, 0x81}},
    {"Command18",
     CommandWrite(18),
     {0x01, 0x10, 0x00, 0x12, 0x00, 0x01, 0x02, 0x01, 0x00, 0xA4, 0xB2}},
    {"Command48",
     CommandWrite(48),
     {0x01, 0x10, 0x00, 0x30, 0x00, 0x01, 0x02, 0x01, 0x00, 0xA2, 0x30}},
    {"Command49",
     CommandWrite(49),
     {0x01, 0x10, 0x00, 0x31, 0x00, 0x01, 0x02, 0x01, 0x00, 0xA3, 0xE1}},
    {"Command50",
     CommandWrite(50),
     {0x01, 0x10, 0x00, 0x32, 0x00, 0x01, 0x02, 0x01, 0x00, 0xA3, 0xD2}},
    {"ZeroBlockWrite0", BlockWrite({}, 0), ZeroBlockWriteFrame()},
    {"CountingBlockWrite288", BlockWrite(CountingBlock(), 0x0120), CountingBlockWriteFrame()},
};

class RequestFrame : public ::testing::TestWithParam<FrameCase> {
 protected:
  // If the open fails, the test body is skipped but TearDown still runs; ClosePort accepts
  // kNoPort.
  void SetUp() override { ASSERT_EQ(OpenPort(port_, line_.PortPath()), kPortOpen); }
  void TearDown() override { ClosePort(port_); }

  testing::PtyPair line_;
  PortDescriptor port_ = kNoPort;
};

TEST_P(RequestFrame, GoesOutWholeAndAlone) {
  const FrameCase& c = GetParam();
  EXPECT_EQ(c.send(port_), kReplyShort);
  // Receive stops at the expected length, so a surplus byte shows only in the Pending check below.
  EXPECT_EQ(line_.Receive(c.expected.size()), c.expected);
  EXPECT_EQ(line_.Pending(), 0u) << "bytes beyond the frame";
}

INSTANTIATE_TEST_SUITE_P(Requests, RequestFrame, ::testing::ValuesIn(kFrames),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorit
