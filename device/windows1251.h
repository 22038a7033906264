#pragma once
// The device keeps its name in Windows-1251, one byte per character; the
// panel works in UTF-8. These two conversions let a name read from the device
// be written back byte for byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorit {

// Appends the UTF-8 form of one Windows-1251 byte. Every byte has one: 0x98,
// which the code page leaves unassigned, becomes U+0098, which encodes back
// to 0x98.
void AppendWindows1251AsUtf8(std::string& utf8, std::uint8_t byte);

// The Windows-1251 bytes of the first maxChars characters of a UTF-8 text.
// A character the code page cannot hold, and each malformed UTF-8 sequence,
// becomes one '?'.
std::string Windows1251FromUtf8(std::string_view utf8, std::size_t maxChars);

}  // namespace zorit
