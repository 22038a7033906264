#include "device/text_conversions.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <system_error>

#include "device/conversion_errors.h"

namespace zorit {
namespace {

constexpr char kBlank = ' ';
constexpr std::int64_t kLowestRegisterValue = -32768;  // a register's signed form
constexpr std::int64_t kHighestRegisterValue = 65535;  // its unsigned form

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string_view WithoutLeadingBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(kBlank);
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::string_view WithoutTrailingBlanks(std::string_view text) {
  const auto last = text.find_last_not_of(kBlank);
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

// Parses the whole of text as an unsigned number of the given base, without
// sign, blanks or prefix; nothing when it does not fit the type.
template <typename Unsigned>
std::optional<Unsigned> WholeUnsigned(std::string_view text, int base) {
  Unsigned value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

// The hexadecimal forms carry a bit pattern of up to 32 bits, so $FFFFFFFF
// is -1 like the decimal text -1.
std::optional<std::int64_t> HexValue(std::string_view digits) {
  if (digits.empty() || !IsHexDigit(digits.front())) return std::nullopt;
  const auto pattern = WholeUnsigned<std::uint32_t>(digits, 16);
  if (!pattern) return std::nullopt;
  return static_cast<std::int32_t>(*pattern);
}

std::optional<std::int64_t> DecimalValue(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty() || !IsDigit(text.front())) return std::nullopt;
  const auto magnitude = WholeUnsigned<std::uint64_t>(text, 10);
  if (!magnitude) return std::nullopt;
  constexpr auto kInt32Limit = std::uint64_t{1} << 31;
  if (*magnitude > (negative ? kInt32Limit : kInt32Limit - 1)) return std::nullopt;
  const auto value = static_cast<std::int64_t>(*magnitude);
  return negative ? -value : value;
}

std::optional<std::int64_t> IntegerValue(std::string_view text) {
  for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (text.starts_with(prefix)) return HexValue(text.substr(prefix.size()));
  }
  return DecimalValue(text);
}

// ---- showing a single ----

// A finite value as d.ddd... x 10^exponent; digits has no sign and no point.
// No digits, or only zeros, is zero.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// The exact value of a single may need many more digits, but the text is
// decided on its expansion to 18 significant digits. A single's value is
// the same whether read as float or widened to long double, so the float
// is expanded directly; to_chars gives it independently of any locale.
constexpr int kDecidingDigits = 18;
constexpr int kExponentFormDigits = 15;
constexpr long double kExponentFormFrom = 1e18L;

Decimal Expand(float value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific, kDecidingDigits - 1);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const auto e = text.find('e');
  Decimal decimal;
  decimal.negative = std::signbit(value);
  for (const char c : text.substr(0, e)) {
    if (IsDigit(c)) decimal.digits += c;
  }
  std::string_view exponent = text.substr(e + 1);
  if (exponent.front() == '+') exponent.remove_prefix(1);
  std::from_chars(exponent.data(), exponent.data() + exponent.size(), decimal.exponent);
  return decimal;
}

bool IsZero(const Decimal& decimal) {
  return std::all_of(decimal.digits.begin(), decimal.digits.end(), [](char c) { return c == '0'; });
}

// Keeps the first `kept` digits, halves rounded away from zero. A carry out of
// the first digit raises the exponent; keeping fewer than none gives zero.
void RoundHalfAwayFromZero(Decimal& decimal, int kept) {
  if (kept >= static_cast<int>(decimal.digits.size())) return;
  if (kept < 0) {
    decimal.digits.clear();
    return;
  }
  const bool up = decimal.digits[static_cast<std::size_t>(kept)] >= '5';
  decimal.digits.resize(static_cast<std::size_t>(kept));
  if (!up) return;
  auto digit = decimal.digits.rbegin();
  for (; digit != decimal.digits.rend() && *digit == '9'; ++digit) *digit = '0';
  if (digit != decimal.digits.rend()) {
    ++*digit;
  } else {
    decimal.digits.insert(decimal.digits.begin(), '1');
    ++decimal.exponent;
  }
}

struct Mask {
  int integerDigits = 0;
  int fractionDigits = 0;
};

Mask ReadMask(std::string_view mask) {
  const auto point = mask.find('.');
  const auto zerosIn = [](std::string_view part) {
    return static_cast<int>(std::count(part.begin(), part.end(), '0'));
  };
  if (point == std::string_view::npos) return {zerosIn(mask), 0};
  return {zerosIn(mask.substr(0, point)), zerosIn(mask.substr(point + 1))};
}

// The digit standing for 10^position.
char DigitAt(const Decimal& decimal, int position) {
  const int index = decimal.exponent - position;
  if (index < 0 || index >= static_cast<int>(decimal.digits.size())) return '0';
  return decimal.digits[static_cast<std::size_t>(index)];
}

std::string MaskedText(Decimal decimal, const Mask& mask, char decimalSeparator) {
  RoundHalfAwayFromZero(decimal, decimal.exponent + mask.fractionDigits + 1);
  const bool zero = IsZero(decimal);
  std::string text;
  if (decimal.negative && !zero) text += '-';
  const int highest = std::max(zero ? 0 : decimal.exponent, mask.integerDigits - 1);
  for (int position = highest; position >= 0; --position) text += DigitAt(decimal, position);
  if (mask.fractionDigits > 0) text += decimalSeparator;
  for (int position = -1; position >= -mask.fractionDigits; --position) {
    text += DigitAt(decimal, position);
  }
  return text;
}

std::string ExponentText(Decimal decimal, char decimalSeparator) {
  RoundHalfAwayFromZero(decimal, kExponentFormDigits);
  const auto lastSignificant = decimal.digits.find_last_not_of('0');
  decimal.digits.resize(lastSignificant + 1);
  std::string text;
  if (decimal.negative) text += '-';
  text += decimal.digits.front();
  if (decimal.digits.size() > 1) {
    text += decimalSeparator;
    text.append(decimal.digits, 1);
  }
  text += 'E';
  text += std::to_string(decimal.exponent);
  return text;
}

// ---- reading a float text ----

struct FloatSyntax {
  bool negative = false;
  std::string_view integerDigits;
  std::string_view fractionDigits;
  bool exponentNegative = false;
  std::string_view exponentDigits;
};

std::string_view TakeDigits(std::string_view& text) {
  std::size_t count = 0;
  while (count < text.size() && IsDigit(text[count])) ++count;
  const auto digits = text.substr(0, count);
  text.remove_prefix(count);
  return digits;
}

bool TakeSign(std::string_view& text) {
  if (text.empty() || (text.front() != '+' && text.front() != '-')) return false;
  const bool negative = text.front() == '-';
  text.remove_prefix(1);
  return negative;
}

std::optional<FloatSyntax> ReadFloatSyntax(std::string_view text, char decimalSeparator) {
  FloatSyntax syntax;
  text = WithoutTrailingBlanks(WithoutLeadingBlanks(text));
  syntax.negative = TakeSign(text);
  syntax.integerDigits = TakeDigits(text);
  const bool hasSeparator = !text.empty() && text.front() == decimalSeparator;
  if (hasSeparator) {
    text.remove_prefix(1);
    syntax.fractionDigits = TakeDigits(text);
  }
  if (syntax.integerDigits.empty() && !hasSeparator) return std::nullopt;
  if (!text.empty() && (text.front() == 'E' || text.front() == 'e')) {
    text.remove_prefix(1);
    syntax.exponentNegative = TakeSign(text);
    syntax.exponentDigits = TakeDigits(text);
    if (syntax.exponentDigits.empty()) return std::nullopt;
  }
  if (!text.empty()) return std::nullopt;
  return syntax;
}

// The same number written the way the C library reads it in the "C" locale,
// whatever the separator the technician uses.
#if !defined(_WIN32)
std::string CLocaleNumber(const FloatSyntax& syntax) {
  std::string number;
  if (syntax.negative) number += '-';
  number += syntax.integerDigits.empty() ? std::string_view{"0"} : syntax.integerDigits;
  if (!syntax.fractionDigits.empty()) {
    number += '.';
    number += syntax.fractionDigits;
  }
  if (!syntax.exponentDigits.empty()) {
    number += 'e';
    if (syntax.exponentNegative) number += '-';
    number += syntax.exponentDigits;
  }
  return number;
}
#endif

#if defined(_WIN32)
// The number with no decimal point at all: its digits and a power of ten.
// Windows' C library has no strtold_l, and its strtold takes the decimal
// point from the process locale, so a number without one reads the same
// under every locale. An exponent beyond nine digits is out of range either
// way and stays so when cut.
std::string PointlessNumber(const FloatSyntax& syntax) {
  constexpr std::size_t kExponentDigitsKept = 9;
  std::string_view exponentDigits = syntax.exponentDigits;
  exponentDigits.remove_prefix(
      std::min(exponentDigits.find_first_not_of('0'), exponentDigits.size()));
  long long exponent = 0;
  for (const char digit : exponentDigits.substr(0, kExponentDigitsKept)) {
    exponent = exponent * 10 + (digit - '0');
  }
  if (syntax.exponentNegative) exponent = -exponent;
  exponent -= static_cast<long long>(syntax.fractionDigits.size());

  std::string number;
  if (syntax.negative) number += '-';
  number += syntax.integerDigits;
  number += syntax.fractionDigits;
  if (syntax.integerDigits.empty() && syntax.fractionDigits.empty()) number += '0';
  number += 'e';
  number += std::to_string(exponent);
  return number;
}

std::optional<long double> CLocaleValue(const FloatSyntax& syntax) {
  errno = 0;
  const long double value = std::strtold(PointlessNumber(syntax).c_str(), nullptr);
  if (errno == ERANGE && std::isinf(value)) return std::nullopt;
  return value;
}
#else
// The process locale belongs to the window (Qt sets it from the
// environment), so the number is read under a "C" locale of its own.
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return locale;
}

std::optional<long double> CLocaleValue(const FloatSyntax& syntax) {
  errno = 0;
  const long double value = strtold_l(CLocaleNumber(syntax).c_str(), nullptr, CLocale());
  // A result too small for long double comes back as zero or a denormal,
  // which the single rounds to zero anyway; only one too large is refused.
  if (errno == ERANGE && std::isinf(value)) return std::nullopt;
  return value;
}
#endif

}  // namespace

std::string Int16Text(std::uint16_t value) {
  return std::to_string(value);
}

std::int32_t ParseInt16Text(std::string_view text) {
  const auto value = IntegerValue(WithoutLeadingBlanks(text));
  if (!value) throw IntegerConversionError(text);
  if (*value < kLowestRegisterValue || *value > kHighestRegisterValue) {
    throw IntegerRangeError(text);
  }
  return static_cast<std::int32_t>(*value);
}

std::string Float32Text(float value, std::string_view mask, char decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return std::signbit(value) ? "-INF" : "INF";
  const Decimal decimal = Expand(value);
  if (std::fabs(static_cast<long double>(value)) >= kExponentFormFrom) {
    return ExponentText(decimal, decimalSeparator);
  }
  return MaskedText(decimal, ReadMask(mask), decimalSeparator);
}

long double ParseFloat32Text(std::string_view text, char decimalSeparator) {
  const auto syntax = ReadFloatSyntax(text, decimalSeparator);
  if (!syntax) throw FloatConversionError(text);
  const std::optional<long double> value = CLocaleValue(*syntax);
  if (!value) throw FloatConversionError(text);
  return *value;
}

}  // namespace zorit
