// The device's four-character name: Windows-1251 bytes in the device's byte
// order, shown and typed as UTF-8.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "device/register_image.h"

#if !defined(_WIN32)
#include <iconv.h>
#endif

namespace zorit {
namespace {

using Bytes4 = std::array<std::uint8_t, 4>;

// 0x98 is the one byte Windows-1251 leaves without a character, and the C
// library's converter refuses it. The panel shows it as U+0098, the C1
// control of the same number, so that a name holding it is written back
// unchanged; the reference tables below make the same choice, and every
// other byte must have a character of its own.
#if defined(_WIN32)
// MinGW's C library has no iconv: the upper half row by row from 0x80 as the
// code page's chart shows it. The invisible no-break space (0xA0) and soft
// hyphen (0xAD) are escaped, as is 0x98. Ѕ, І, і, Ј, ј and ѕ are the
// Cyrillic letters, not their Latin look-alikes.
const std::string kChartUpperHalf =
    "ЂЃ‚ѓ„…†‡€‰Љ‹ЊЌЋЏ"
    "ђ‘’“”•–—\u0098™љ›њќћџ"
    "\u00A0ЎўЈ¤Ґ¦§Ё©Є«¬\u00AD®Ї"
    "°±Ііґµ¶·ё№є»јЅѕї"
    "АБВГДЕЖЗИЙКЛМНОП"
    "РСТУФХЦЧШЩЪЫЬЭЮЯ"
    "абвгдежзийклмноп"
    "рстуфхцчшщъыьэюя";

// The UTF-8 text of each byte 0x80 to 0xFF: the chart cut into characters,
// each a lead byte and the continuation bytes after it.
std::vector<std::string> CodePageUpperHalf() {
  std::vector<std::string> characters;
  for (const char byte : kChartUpperHalf) {
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) characters.emplace_back();
    characters.back() += byte;
  }
  return characters;
}
#else
constexpr unsigned kUnassignedByte = 0x98;
const std::string kUnassignedText = "\u0098";

// The UTF-8 text of each byte 0x80 to 0xFF as the C library converts it; a
// byte it refuses, 0x98 aside, has an empty text.
std::vector<std::string> CodePageUpperHalf() {
  std::vector<std::string> characters;
  const iconv_t converter = iconv_open("UTF-8", "CP1251");
  if (converter == reinterpret_cast<iconv_t>(-1)) return characters;
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    char in = static_cast<char>(byte);
    char out[4] = {};
    char* inAt = &in;
    char* outAt = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    const bool refused = iconv(converter, &inAt, &inLeft, &outAt, &outLeft) == std::size_t(-1);
    characters.push_back(refused && byte == kUnassignedByte ? kUnassignedText
                                                            : std::string(out, outAt));
  }
  iconv_close(converter);
  return characters;
}
#endif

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

// Each byte of the upper half is the character the code page gives it, by a
// table the panel does not share, and that character is stored as the byte.
TEST(Text4Field, UpperHalfBytesAreTheCodePagesCharacters) {
  const std::vector<std::string> chart = CodePageUpperHalf();
  ASSERT_EQ(chart.size(), 128u);
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << byte);
    const std::string& character = chart[byte - 0x80];
    const Bytes4 alone = {0x00, static_cast<std::uint8_t>(byte), 0x00, 0x00};  // c1 c0 c3 c2
    EXPECT_EQ(GetText4Field(alone, 0), character);
    Bytes4 written = {0x55, 0x55, 0x55, 0x55};
    PutText4Field(written, 0, character);
    EXPECT_EQ(written, alone);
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
