#pragma once
// Conversions between register values and the texts the window's tables show
// and the technician types. A blank is a space; a tab is not a blank.

#include <cstdint>
#include <string>
#include <string_view>

namespace zorit {

// Plain decimal digits, no sign, no grouping: 0 to 65535.
std::string Int16Text(std::uint16_t value);

// Reads an integer text: leading blanks, then an optional sign and decimal
// digits, or a hexadecimal number introduced by "$", "x", "X", "0x" or "0X"
// (no sign, at most 32 bits, taken as the 32-bit signed value of that
// pattern). Nothing may follow the last digit. Throws IntegerConversionError
// for any other text and IntegerRangeError for a value outside
// -32768..65535, which no 16-bit register can hold.
std::int32_t ParseInt16Text(std::string_view text);

// Writes a single through a digit mask ("00.0" or "00.00"): at least as many
// integer digits as the mask has before its point, exactly as many fraction
// digits as after it, rounded half away from zero on the value's
// 18-significant-digit expansion, no sign when it rounds to zero. From 1e18
// on, exponent form with up to 15 significant digits. "INF", "-INF", "NAN".
std::string Float32Text(float value, std::string_view mask, char decimalSeparator);

// Reads a float text in extended precision: blanks around it, an optional
// sign, digits with at most one decimal separator, an optional exponent.
// Throws FloatConversionError for anything else, including the other decimal
// character and thousands separators, and for a value too large even for
// long double.
long double ParseFloat32Text(std::string_view text, char decimalSeparator);

}  // namespace zorit
