#include <gtest/gtest.h>

#include <random>
#include <string_view>

#include "link/modbus_rtu.h"
#include "tests/link/pty_pair.h"

namespace zorit {
namespace {

using testing::Bytes;

std::uint16_t Crc(const Bytes& bytes) {
  return ModbusCrc16(bytes.data(), static_cast<std::uint8_t>(bytes.size()));
}

Bytes Ascii(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

TEST(ModbusCrc16, PublishedCheckValues) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::uint16_t crc;
  };
  const Case cases[] = {
      {"the CRC catalogue's check string", Ascii("123456789"), 0x4B37},
      {"an empty run keeps the start value", {}, 0xFFFF},
      {"the read of ten holding registers from the protocol guide",
       {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A},
       0xCDC5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Crc(c.bytes), c.crc) << c.what;
  }
}

// Over a frame that already carries its CRC, low byte first, the CRC is 0;
// this is how a receiver checks a frame in one pass.
TEST(ModbusCrc16, WholeFrameWithItsCrcGivesZero) {
  EXPECT_EQ(Crc({0x01, 0x04, 0x00, 0x00, 0x00, 0x0E, 0x71, 0xCE}), 0);
  EXPECT_EQ(Crc({0x01, 0x10, 0x00, 0x10, 0x00, 0x01, 0x02, 0x01, 0x00, 0xA5, 0x50}), 0);
  EXPECT_NE(Crc({0x01, 0x04, 0x00, 0x00, 0x00, 0x0E, 0xCE, 0x71}), 0) << "CRC bytes swapped";
}

// The bit-at-a-time form shifts the data byte alongside the CRC; it must give
// the textbook form's value for every length the transactions hand over.
TEST(ModbusCrc16, AgreesWithTheTextbookFormUpToTheLongestRun) {
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> byteValue(0, 255);
  for (std::size_t length = 0; length <= 255; ++length) {
    Bytes bytes(length);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(byteValue(random));
    ASSERT_EQ(Crc(bytes), testing::ReferenceCrc16(bytes)) << "length " << length;
    if (length <= 253) {
      ASSERT_EQ(Crc(testing::WithCrc(bytes)), 0) << "length " << length;
    }
  }
}

}  // namespace
}  // namespace zorit
