#pragma once
// The data bytes of a device block and the three kinds of field stored in them.
//
// The device keeps its blocks as little-endian memory and publishes them as
// 16-bit Modbus registers sent high byte first. Register r of a block occupies
// image bytes 2r (high) and 2r+1 (low); a 32-bit quantity therefore has its
// low-order word in register r and its high-order word in register r+1.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorit {

using RegisterImage = std::span<std::uint8_t>;
using ConstRegisterImage = std::span<const std::uint8_t>;

// Unsigned 16-bit value of register r: FF FF reads as 65535, never -1.
std::uint16_t GetInt16Field(ConstRegisterImage image, unsigned r);

// Stores the low 16 bits of value into register r.
void PutInt16Field(RegisterImage image, unsigned r, std::int32_t value);

// The IEEE-754 single whose low-order word is register r, high-order word r+1.
float GetFloat32Field(ConstRegisterImage image, unsigned r);

// Rounds value to the nearest single (ties to even) and stores it at r, r+1.
// Throws FloatOverflowError, leaving the image untouched, when the rounded
// value is beyond the largest finite single.
void PutFloat32Field(RegisterImage image, unsigned r, long double value);

// The device's name: up to four Windows-1251 characters, the first in the low
// byte of register r, ending before the first zero byte. Returned as UTF-8.
std::string GetText4Field(ConstRegisterImage image, unsigned r);

// Stores the first four characters of a UTF-8 text as Windows-1251, zero
// bytes in the places a shorter text leaves empty. A character that
// Windows-1251 cannot hold is stored as '?'. Never fails.
void PutText4Field(RegisterImage image, unsigned r, std::string_view utf8Text);

// Stores a single's bit pattern at r, r+1 exactly as it is, NaN payloads and
// infinities included, so that any image decoded into singles encodes back
// byte for byte.
void PutSingleField(RegisterImage image, unsigned r, float value);

// Every field operation throws std::out_of_range, a fault of the caller and
// not of the data, when the field does not lie wholly inside the image.

}  // namespace zorit
