/*
 * Walks the text once, at each position either copying a whole character or writing an escape for
 * it. ASCII is settled by its own value; from 0x80 up, SequenceLength measures the sequence first,
 * and its 0 sends a single byte to the hex form.
 */
#include "cli/printable_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace zorit::cli {
namespace {

std::string Hex(const char* form, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, form, value);
  return text;
}

std::string EscapedControl(unsigned char c) {
  switch (c) {
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case 0x1B:
      return "\\e";
    default:
      return Hex("\\x%02X", c);
  }
}

// The length of the well-formed UTF-8 sequence that starts text at i, 0
// when none does (a stray continuation byte, a cut or overlong sequence).
std::size_t SequenceLength(std::string_view text, std::size_t i) {
  const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  // Bounds for the second byte alone; narrowed below, they refuse overlong forms (E0 80 80) and
  // code points above U+10FFFF (F4 90 80 80).
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads past the lead byte, as the view may end mid-sequence.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      shown += EscapedControl(c);
      ++i;
    } else if (c < 0x80) {
      shown += static_cast<char>(c);
      ++i;
    } else if (const std::size_t length = SequenceLength(text, i); length == 0) {
      shown += Hex("\\x%02X", c);
      // One byte only, so the next is judged afresh: E2 82 41 becomes \xE2\x82A.
      ++i;
    } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      // U+0080 to U+009F: the C1 controls, CSI among them.
      shown += Hex("\\u%04X", static_cast<unsigned char>(text[i + 1]));
      i += length;
    } else {
      shown.append(text.substr(i, length));
      i += length;
    }
  }
  return shown;
}

}  // namespace zorit::cli
