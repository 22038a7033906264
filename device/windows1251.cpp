#include "device/windows1251.h"

#include <algorithm>
#include <array>

namespace zorit {
namespace {

// Code points of the bytes 0x80 to 0xFF. The lower half is ASCII.
constexpr std::array<char32_t, 128> kUpperHalf = {
    // 0x80
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  //
    // 0x90; 0x98 is unassigned and kept as the C1 control of the same number
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  //
    // 0xA0
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  //
    // 0xB0
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  //
    // 0xC0 to 0xFF: the Russian alphabet А to я without Ё and ё
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  //
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  //
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  //
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  //
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  //
};

constexpr char kUnmappable = '?';
constexpr char32_t kMalformed = 0xFFFFFFFF;

void AppendUtf8(std::string& utf8, char32_t code) {
  auto put = [&utf8](unsigned bits) { utf8 += static_cast<char>(bits); };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | (code >> 6));
    put(0x80 | (code & 0x3F));
  } else {
    // The code page holds nothing beyond the Basic Multilingual Plane.
    put(0xE0 | (code >> 12));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  }
}

struct DecodedChar {
  char32_t code;      // kMalformed for a malformed sequence
  std::size_t bytes;  // how much of the text it takes
};

struct LeadByte {
  std::size_t length;     // of the whole sequence; 0 when the byte cannot lead one
  unsigned char low;      // range of the second byte, which excludes overlong
  unsigned char high;     // forms, surrogates and code points beyond U+10FFFF
  unsigned char payload;  // bits of the lead byte that belong to the code point
};

LeadByte DescribeLead(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF, 0x1F};
  if (lead == 0xE0) return {3, 0xA0, 0xBF, 0x0F};
  if (lead == 0xED) return {3, 0x80, 0x9F, 0x0F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF, 0x0F};
  if (lead == 0xF0) return {4, 0x90, 0xBF, 0x07};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF, 0x07};
  if (lead == 0xF4) return {4, 0x80, 0x8F, 0x07};
  return {0, 0, 0, 0};
}

// A malformed sequence takes its lead byte and the continuation bytes that
// were still acceptable, so it stands for one character, not several.
DecodedChar DecodeUtf8Char(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1};
  const LeadByte form = DescribeLead(lead);
  if (form.length == 0) return {kMalformed, 1};
  char32_t code = lead & form.payload;
  for (std::size_t i = 1; i < form.length; ++i) {
    if (i >= text.size()) return {kMalformed, i};
    const auto next = static_cast<unsigned char>(text[i]);
    const unsigned char low = i == 1 ? form.low : 0x80;
    const unsigned char high = i == 1 ? form.high : 0xBF;
    if (next < low || next > high) return {kMalformed, i};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, form.length};
}

char Windows1251Byte(char32_t code) {
  if (code < 0x80) return static_cast<char>(code);
  const auto* found = std::find(kUpperHalf.begin(), kUpperHalf.end(), code);
  if (found == kUpperHalf.end()) return kUnmappable;
  return static_cast<char>(0x80 + (found - kUpperHalf.begin()));
}

}  // namespace

void AppendWindows1251AsUtf8(std::string& utf8, std::uint8_t byte) {
  AppendUtf8(utf8, byte < 0x80 ? char32_t{byte} : kUpperHalf[byte - 0x80]);
}

std::string Windows1251FromUtf8(std::string_view utf8, std::size_t maxChars) {
  std::string bytes;
  while (!utf8.empty() && bytes.size() < maxChars) {
    const DecodedChar decoded = DecodeUtf8Char(utf8);
    bytes += decoded.code == kMalformed ? kUnmappable : Windows1251Byte(decoded.code);
    utf8.remove_prefix(decoded.bytes);
  }
  return bytes;
}

}  // namespace zorit
