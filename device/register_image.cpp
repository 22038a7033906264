#include "device/register_image.h"

#include <array>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "device/conversion_errors.h"
#include "device/windows1251.h"

namespace zorit {
namespace {

constexpr std::size_t kText4Chars = 4;

// Halfway between the largest finite single and 2^128. Rounding to nearest,
// ties to even, takes this value and everything above it to infinity: the
// largest single's last significand bit is one, so the tie goes up.
constexpr long double kSingleOverflowBound = 0x1.ffffffp127L;

void RequireField(std::size_t imageSize, unsigned r, unsigned registers) {
  if (2 * (std::size_t{r} + registers) > imageSize) {
    throw std::out_of_range("register field beyond the end of the block image");
  }
}

// The four bytes of a two-register field in the order they stand in the
// image: register r high, r low, r+1 high, r+1 low.
std::array<std::uint8_t, 4> TwoRegisterBytes(ConstRegisterImage image, unsigned r) {
  RequireField(image.size(), r, 2);
  return {image[2 * r], image[2 * r + 1], image[2 * r + 2], image[2 * r + 3]};
}

void StoreTwoRegisterBytes(RegisterImage image, unsigned r, const std::array<std::uint8_t, 4>& b) {
  RequireField(image.size(), r, 2);
  for (std::size_t i = 0; i < b.size(); ++i) image[2 * r + i] = b[i];
}

// The device is little-endian: register r is the single's low-order word,
// register r+1 its high-order word, each sent high byte first.
std::uint32_t SinglePattern(const std::array<std::uint8_t, 4>& b) {
  return std::uint32_t{b[1]} | std::uint32_t{b[0]} << 8 | std::uint32_t{b[3]} << 16 |
         std::uint32_t{b[2]} << 24;
}

std::array<std::uint8_t, 4> SingleBytes(std::uint32_t pattern) {
  auto byte = [pattern](int shift) { return static_cast<std::uint8_t>(pattern >> shift); };
  return {byte(8), byte(0), byte(24), byte(16)};
}

}  // namespace

std::uint16_t GetInt16Field(ConstRegisterImage image, unsigned r) {
  RequireField(image.size(), r, 1);
  return static_cast<std::uint16_t>(image[2 * r] << 8 | image[2 * r + 1]);
}

void PutInt16Field(RegisterImage image, unsigned r, std::int32_t value) {
  RequireField(image.size(), r, 1);
  const auto pattern = static_cast<std::uint32_t>(value);
  image[2 * r] = static_cast<std::uint8_t>(pattern >> 8);
  image[2 * r + 1] = static_cast<std::uint8_t>(pattern);
}

float GetFloat32Field(ConstRegisterImage image, unsigned r) {
  return std::bit_cast<float>(SinglePattern(TwoRegisterBytes(image, r)));
}

void PutFloat32Field(RegisterImage image, unsigned r, long double value) {
  RequireField(image.size(), r, 2);
  if (std::fabs(value) >= kSingleOverflowBound) throw FloatOverflowError();
  PutSingleField(image, r, static_cast<float>(value));
}

void PutSingleField(RegisterImage image, unsigned r, float value) {
  StoreTwoRegisterBytes(image, r, SingleBytes(std::bit_cast<std::uint32_t>(value)));
}

// The first character is the low byte of register r: the device stores the
// name as a byte string in little-endian memory.
std::string GetText4Field(ConstRegisterImage image, unsigned r) {
  const auto b = TwoRegisterBytes(image, r);
  const std::array<std::uint8_t, kText4Chars> chars = {b[1], b[0], b[3], b[2]};
  std::string text;
  for (const std::uint8_t c : chars) {
    if (c == 0) break;
    AppendWindows1251AsUtf8(text, c);
  }
  return text;
}

void PutText4Field(RegisterImage image, unsigned r, std::string_view utf8Text) {
  const std::string bytes = Windows1251FromUtf8(utf8Text, kText4Chars);
  std::array<std::uint8_t, kText4Chars> chars{};
  for (std::size_t i = 0; i < bytes.size(); ++i) chars[i] = static_cast<std::uint8_t>(bytes[i]);
  StoreTwoRegisterBytes(image, r, {chars[1], chars[0], chars[3], chars[2]});
}

}  // namespace zorit
