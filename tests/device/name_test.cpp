// The device's four-character name: Windows-1251 bytes in the device's byte
// order, shown and typed as UTF-8.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "device/register_image.h"

namespace zorit {
namespace {

using Bytes4 = std::array<std::uint8_t, 4>;

struct ReadCase {
  Bytes4 image;  // as they stand in the image: c1 c0 c3 c2
  const char* text;
};

TEST(Text4Field, ReadsUpToFourCharactersEndingAtTheFirstZero) {
  const ReadCase cases[] = {
      {{0x42, 0x41, 0x32, 0x31}, "AB12"}, {{0x42, 0x41, 0x00, 0x00}, "AB"},
      {{0x42, 0x00, 0x32, 0x31}, ""},    // zero first character
      {{0x42, 0x41, 0x31, 0x00}, "AB"},  // zero third character hides the fourth
      {{0x00, 0x41, 0x00, 0x42}, "A"},   // zero second character
      {{0x20, 0x20, 0x20, 0x20}, "    "}, {{0xFF, 0xFF, 0xFF, 0xFF}, "яяяя"},
      {{0xEE, 0xC7, 0xE8, 0xF0}, "Зори"}, {{0xB8, 0xA8, 0x88, 0xB9}, "Ёё№€"},
      {{0xAB, 0xC0, 0xBB, 0xDF}, "А«Я»"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GetText4Field(c.image, 0), c.text);
  }
}

TEST(Text4Field, ReadsNothingBeyondItsFourBytes) {
  const std::array<std::uint8_t, 6> image = {0x42, 0x41, 0x44, 0x43, 0x46, 0x45};
  EXPECT_EQ(GetText4Field(image, 0), "ABCD");
}

struct WriteCase {
  const char* text;
  Bytes4 image;
};

TEST(Text4Field, StoresTheFirstFourCharactersZeroFilled) {
  const WriteCase cases[] = {
      {"AB12", {0x42, 0x41, 0x32, 0x31}},
      {"AB", {0x42, 0x41, 0x00, 0x00}},
      {"A", {0x00, 0x41, 0x00, 0x00}},
      {"", {0x00, 0x00, 0x00, 0x00}},
      {"ABCDEF", {0x42, 0x41, 0x44, 0x43}},
      {"яяяя", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"Зори", {0xEE, 0xC7, 0xE8, 0xF0}},
      {"Зорит 2V", {0xEE, 0xC7, 0xE8, 0xF0}},  // four characters, not four bytes
      {"Ёё№€", {0xB8, 0xA8, 0x88, 0xB9}},
      {"A😀B", {0x3F, 0x41, 0x00, 0x42}},  // outside the code page
      {"日本", {0x3F, 0x3F, 0x00, 0x00}},
      {"Œ", {0x00, 0x3F, 0x00, 0x00}},
      {"\xFF"
       "AB",
       {0x41, 0x3F, 0x00, 0x42}},          // a byte that starts no character
      {"\xD0", {0x00, 0x3F, 0x00, 0x00}},  // cut off after its first byte
      {"\xE2\x82"
       "A",
       {0x41, 0x3F, 0x00, 0x00}},  // cut off inside, one character
      {"\xC0\x80"
       "A",
       {0x3F, 0x3F, 0x00, 0x41}},                      // overlong zero
      {"\xED\xA0\x80", {0x3F, 0x3F, 0x00, 0x3F}},      // a surrogate is not a character
      {"\xF4\x90\x80\x80", {0x3F, 0x3F, 0x3F, 0x3F}},  // beyond U+10FFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Bytes4 image = {0x55, 0x55, 0x55, 0x55};
    PutText4Field(image, 0, c.text);
    EXPECT_EQ(image, c.image);
  }
}

// A name read and written back is byte for byte what the device held, for
// every byte the device may keep, the unassigned 0x98 included.
TEST(Text4Field, EveryByteSurvivesReadingAndWritingBack) {
  std::set<std::string> shown;
  for (unsigned byte = 0x01; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    const auto b = static_cast<std::uint8_t>(byte);
    const Bytes4 device = {b, b, b, b};
    const std::string text = GetText4Field(device, 0);
    shown.insert(text);
    Bytes4 written{};
    PutText4Field(written, 0, text);
    EXPECT_EQ(written, device);
  }
  EXPECT_EQ(shown.size(), 255u);
}

}  // namespace
}  // namespace zorit
