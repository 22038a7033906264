// The three field kinds in the device's byte order, and the rounding of a
// value to the single a float field stores.

#include "device/register_image.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "device/conversion_errors.h"

namespace zorit {
namespace {

using Bytes4 = std::array<std::uint8_t, 4>;

// The stored value is 32 bits wide so that cases can lie outside the register's range on both
// sides.
struct Int16Case {
  std::int32_t stored;
  std::array<std::uint8_t, 2> bytes;
  std::uint16_t readBack;
};

// The register keeps the low 16 bits of whatever it is given; reading never
// gives a negative value.
TEST(Int16Field, StoresLowSixteenBitsHighByteFirstAndReadsUnsigned) {
  // 70000 is 0x11170; its low 16 bits are 0x1170, which reads back as 4464. Likewise -1 comes back
  // as 65535 and 65536 as 0, with no error raised.
  const Int16Case cases[] = {
      {1000, {0x03, 0xE8}, 1000},     {65535, {0xFF, 0xFF}, 65535}, {-1, {0xFF, 0xFF}, 65535},
      {65536, {0x00, 0x00}, 0},       {70000, {0x11, 0x70}, 4464},  {-32768, {0x80, 0x00}, 32768},
      {0x1234, {0x12, 0x34}, 0x1234},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    std::array<std::uint8_t, 6> image{};
    // Register 1 occupies bytes 2 and 3. The filler on both sides shows a write that strays into a
    // neighbouring register.
    image.fill(0xAA);
    PutInt16Field(image, 1, c.stored);
    EXPECT_EQ(image, (std::array<std::uint8_t, 6>{0xAA, 0xAA, c.bytes[0], c.bytes[1], 0xAA, 0xAA}));
    EXPECT_EQ(GetInt16Field(image, 1), c.readBack);
  }
}

struct FloatLayoutCase {
  std::uint32_t pattern;  // most significant byte first
  Bytes4 imageBytes;
  float value;
};

// The single's low-order word stands in the first register.
TEST(Float32Field, LowOrderWordComesFirst) {
  // The words are swapped but the bytes inside a word are not: 0x3F800000 is stored as 00 00 3F
  // 80. The pattern 0x12345678 has four different bytes, so any other order would show.
  const FloatLayoutCase cases[] = {
      {0x3F800000, {0x00, 0x00, 0x3F, 0x80}, 1.0f},
      {0x3DCCCCCD, {0xCC, 0xCD, 0x3D, 0xCC}, 0.1f},
      {0xBFC00000, {0x00, 0x00, 0xBF, 0xC0}, -1.5f},
      {0x12345678, {0x56, 0x78, 0x12, 0x34}, std::bit_cast<float>(std::uint32_t{0x12345678})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(GetFloat32Field(c.imageBytes, 0), c.value);
    Bytes4 stored{};
    PutFloat32Field(stored, 0, c.value);
    EXPECT_EQ(stored, c.imageBytes);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(GetFloat32Field(c.imageBytes, 0)), c.pattern);
  }
}

// The value is a long double so that ties between two singles, and values just beside them, can be
// written exactly.
struct RoundingCase {
  const char* what;
  long double value;
  std::uint32_t pattern;
};

// 0x1.ffffffp127 is halfway between the largest single and 2^128.
constexpr long double kOverflowTie = 0x1.ffffffp127L;

TEST(Float32Field, RoundsToNearestSingleTiesToEven) {
  // Singles just above 1 are 2^-23 apart, so 1 + 2^-24 is a tie and goes to the even pattern
  // 0x3F800000, while 1 + 3 * 2^-24 lies between patterns ending in 1 and 2 and goes to 2. The
  // case with 2^-60 needs 61 significant bits: passing the value through a double would drop that
  // last bit and turn it into a tie.
  const RoundingCase cases[] = {
      {"0.1 in extended precision", 0.1L, 0x3DCCCCCD},
      {"tie between 1 and its successor goes to 1", 1.0L + 0x1p-24L, 0x3F800000},
      {"tie above the successor of 1 goes up to even", 1.0L + 0x3p-24L, 0x3F800002},
      {"just above a tie goes up", 1.0L + 0x1p-24L + 0x1p-60L, 0x3F800001},
      {"negative tie goes to even", -(1.0L + 0x1p-24L), 0xBF800000},
      {"largest single itself", std::numeric_limits<float>::max(), 0x7F7FFFFF},
      {"just below the overflow tie", kOverflowTie - 0x1p64L, 0x7F7FFFFF},
      {"below the smallest normal becomes a denormal", 0x1p-140L, 0x00000200},
      {"1e-45 rounds to the smallest denormal", 1e-45L, 0x00000001},
      {"half the smallest denormal is a tie to zero", 0x1p-150L, 0x00000000},
      {"1e-50 becomes zero", 1e-50L, 0x00000000},
      {"-1e-50 becomes negative zero", -1e-50L, 0x80000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes4 image{};
    PutFloat32Field(image, 0, c.value);
    // Bits are compared because -0.0 == 0.0 would hide a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(GetFloat32Field(image, 0)), c.pattern);
  }
}

TEST(Float32Field, OverflowLeavesTheImageUntouched) {
  // The tie itself would round to 2^128, which no single can hold, so it already counts as
  // overflow. Infinity is refused here as well.
  const long double tooLarge[] = {
      kOverflowTie,
      -kOverflowTie,
      1e39L,
      -1e39L,
      std::numeric_limits<long double>::infinity(),
      -std::numeric_limits<long double>::infinity(),
  };
  for (const long double value : tooLarge) {
    SCOPED_TRACE(static_cast<double>(value));
    Bytes4 image = {0x11, 0x22, 0x33, 0x44};
    EXPECT_THROW(PutFloat32Field(image, 0, value), FloatOverflowError);
    // The range check has to come before the first byte is stored, or a refused value would leave
    // a half-written field.
    EXPECT_EQ(image, (Bytes4{0x11, 0x22, 0x33, 0x44}));
  }
}

// A single decoded from the device goes back with every bit as it came,
// signalling NaN and its payload included.
TEST(Float32Field, SingleFieldKeepsEveryBitPattern) {
  for (const std::uint32_t pattern :
       {0x7F800001u, 0xFFBFFFFFu, 0x7FC00000u, 0xFFFFFFFFu, 0x7F800000u, 0x00000001u}) {
    SCOPED_TRACE(pattern);
    Bytes4 image{};
    // PutSingleField takes the bits as they are. The rounding path would refuse the infinity
    // 0x7F800000 as an overflow, and converting a signalling NaN to a wider type and back usually
    // makes it quiet.
    PutSingleField(image, 0, std::bit_cast<float>(pattern));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(GetFloat32Field(image, 0)), pattern);
  }
}

TEST(RegisterImage, FieldsBeyondTheImageAreRefused) {
  // Six bytes are registers 0 to 2. A float takes two registers, so at 2 it would need bytes 4 to
  // 7 and is refused, while at 1 it ends exactly with the image.
  std::array<std::uint8_t, 6> image{};
  EXPECT_THROW(GetInt16Field(image, 3), std::out_of_range);
  EXPECT_THROW(PutInt16Field(image, 3, 0), std::out_of_range);
  EXPECT_THROW(GetFloat32Field(image, 2), std::out_of_range);
  EXPECT_THROW(PutFloat32Field(image, 2, 1.0L), std::out_of_range);
  EXPECT_THROW(GetText4Field(image, 2), std::out_of_range);
  EXPECT_THROW(PutText4Field(image, 2, "AB"), std::out_of_range);
  EXPECT_NO_THROW(GetFloat32Field(image, 1));
  EXPECT_EQ(image, (std::array<std::uint8_t, 6>{}));
}

}  // namespace
}  // namespace zorit
