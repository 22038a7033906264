// Float texts: a single written through a row's digit mask, and a typed text
// read back in extended precision.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "device/conversion_errors.h"
#include "device/text_conversions.h"

namespace zorit {
namespace {

// Checks float texts in both directions. Tables of value, mask and expected text drive
// Float32Text, while the one table of accepted texts drives ParseFloat32Text twice: once with its
// comma turned into the caller's separator, which must read, and once with the opposite character,
// which must throw. Bit patterns and neighbouring singles reach the values a decimal literal
// cannot name. The later tests repeat a sample under a comma locale, pin the error message and
// join writing to reading; the process locale is the one shared state changed, and its fixture
// restores it.
float Single(std::uint32_t pattern) {
  return std::bit_cast<float>(pattern);
}

// Steps towards minus infinity, so a negative value would move away from zero. The tables
// therefore write -Below(0.25f), not Below(-0.25f), for the neighbour on the zero side.
float Below(float value) {
  return std::nextafter(value, -std::numeric_limits<float>::infinity());
}
// Both arguments are float, which selects the float overload: the step is one single-precision
// place. A step in double would be lost on the way back to float.
float Above(float value) {
  return std::nextafter(value, std::numeric_limits<float>::infinity());
}

struct ShowCase {
  float value;
  const char* mask;
  const char* text;  // with the comma as separator
};

// The zeros before the mask's point set a least width, not a limit: 5 becomes 05,0 but 12345 keeps
// all its digits. A negative value that rounds to zero loses its sign, so -0.04 gives 00,0.
TEST(Float32Text, WritesThroughTheMask) {
  const ShowCase cases[] = {
      {12.5f, "00.0", "12,5"},
      {5.0f, "00.0", "05,0"},
      {0.1f, "00.0", "00,1"},
      {0.25f, "00.0", "00,3"},
      {-0.25f, "00.0", "-00,3"},
      {-1.5f, "00.0", "-01,5"},
      {123.456f, "00.0", "123,5"},
      {0.5f, "00.00", "00,50"},
      {2.675f, "00.00", "02,67"},  // the single is 2.67499995...
      {0.0f, "00.0", "00,0"},
      {-0.0f, "00.0", "00,0"},
      {-0.04f, "00.0", "00,0"},
      {1.2345f, "00.00", "01,23"},
      {123.456f, "00.00", "123,46"},
      {-2.5f, "00.00", "-02,50"},
      {-0.004f, "00.00", "00,00"},
      {0.0f, "00.00", "00,00"},
      {-0.0f, "00.00", "00,00"},
      {21.7f, "00.0", "21,7"},
      {0.05f, "00.0", "00,1"},   // the single is 0.0500000007...
      {99.95f, "00.0", "99,9"},  // the single is 99.9499969...
      {12345.0f, "00.0", "12345,0"},
      {65535.0f, "00.00", "65535,00"},
      {999999984306749440.0f, "00.0", "999999984306749440,0"},  // the last single below 1e18
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Float32Text(c.value, c.mask, ','), c.text);
  }
}

// Halves go away from zero; the singles next to a half fall on its sides.
TEST(Float32Text, RoundsHalvesAwayFromZero) {
  // The exact binary value decides, not the decimal in the source. 0.25 is a true half and goes up
  // to 0,3, while 1.005f lies just below its half and stays at 1,00. A carry may add a digit
  // beyond the mask, as 99.96 to 100,0 shows.
  const ShowCase cases[] = {
      {0.25f, "00.0", "00,3"},
      {Below(0.25f), "00.0", "00,2"},
      {Above(0.25f), "00.0", "00,3"},
      {-0.25f, "00.0", "-00,3"},
      {-Below(0.25f), "00.0", "-00,2"},
      {0.125f, "00.00", "00,13"},
      {Below(0.125f), "00.00", "00,12"},
      {-0.125f, "00.00", "-00,13"},
      {0.375f, "00.0", "00,4"},
      {2.5f, "00", "03"},
      {-2.5f, "00", "-03"},
      {Below(2.5f), "00", "02"},
      {0.05f, "00.0", "00,1"},
      {Below(0.05f), "00.0", "00,0"},  // 0.0499999970...
      {-0.05f, "00.0", "-00,1"},
      {1.005f, "00.00", "01,00"},  // 1.00499999...
      {1.015f, "00.00", "01,01"},  // 1.01499998...
      {0.045f, "00.00", "00,05"},  // 0.0450000017...
      {9.95f, "00.0", "09,9"},     // 9.94999980...
      {9.96f, "00.0", "10,0"},
      {99.96f, "00.0", "100,0"},
      {-99.96f, "00.0", "-100,0"},
      {0.005f, "00.00", "00,00"},  // 0.00499999988...
      {0.0049f, "00.00", "00,00"},
      {-0.0049f, "00.00", "00,00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Float32Text(c.value, c.mask, ','), c.text);
  }
}

// From 1e18 on the text has up to 15 significant digits and an exponent, with trailing zeros
// dropped. The third case is the single right after the last one the mask test still writes in
// full, so the two tests together fix the switch.
TEST(Float32Text, LargeValuesIgnoreTheMask) {
  const float largest = std::numeric_limits<float>::max();
  const ShowCase cases[] = {
      {largest, "00.0", "3,40282346638529E38"},
      {-largest, "00.00", "-3,40282346638529E38"},
      {Above(999999984306749440.0f), "00.0", "1,00000005302623E18"},
      {Single(0x5D9502F9), "00.0", "1,34217728E18"},  // exactly 1342177280000000000
      {0x1p64f, "00.0", "1,84467440737096E19"},
      {1e20f, "00.00", "1,00000002004088E20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Float32Text(c.value, c.mask, ','), c.text);
  }
}

TEST(Float32Text, InfinitiesAndNaNsOfEveryKind) {
  // A float literal cannot choose a NaN's sign and payload, so the table holds bits and Single
  // makes the value at the call. Infinity keeps its sign in the text, a NaN does not.
  struct PatternCase {
    std::uint32_t pattern;
    const char* text;
  };
  const PatternCase cases[] = {
      {0x7F800000, "INF"}, {0xFF800000, "-INF"}, {0x7FC00000, "NAN"},
      {0xFFFFFFFF, "NAN"}, {0xFFC00000, "NAN"},  {0x7F800001, "NAN"},  // signalling
      {0xFFA00000, "NAN"},                                             // signalling, negative
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(Float32Text(Single(c.pattern), "00.0", ','), c.text);
  }
}

// The mask keeps its point whatever the separator is; only the last argument decides the character
// written, in the exponent form too.
TEST(Float32Text, SeparatorIsTheCallersOwn) {
  EXPECT_EQ(Float32Text(1.2345f, "00.00", '.'), "01.23");
  EXPECT_EQ(Float32Text(-1.5f, "00.0", '.'), "-01.5");
  EXPECT_EQ(Float32Text(std::numeric_limits<float>::max(), "00.0", '.'), "3.40282346638529E38");
}

// ---- reading ----

// Written with the comma; each case is also read with the point, by
// exchanging the two characters.
struct ParseCase {
  const char* text;
  // Needs the range of an extended format: 1E4932 is finite there but far beyond a 64-bit double.
  long double value;
};

// Digits may be absent on either side of the separator, even on both. Too small a number reads as
// zero, while one too large is refused further down. The last text is 1 + 2^-24, halfway between
// two singles, so a reader that went through float would lose it.
constexpr ParseCase kAccepted[] = {
    {"0,1", 0.1L},
    {"12,5", 12.5L},
    {"-1,5", -1.5L},
    {"+2", 2.0L},
    {"  3,25  ", 3.25L},
    {",5", 0.5L},
    {"5,", 5.0L},
    {",", 0.0L},
    {"-,", 0.0L},
    {"0001,2500", 1.25L},
    {"1E3", 1000.0L},
    {"1e-2", 0.01L},
    {"2,5E+2", 250.0L},
    {",5e1", 5.0L},
    {"1E39", 1e39L},
    {"1E-50", 1e-50L},
    {"1E4932", 1e4932L},
    {"1E-6000", 0.0L},
    {"3,4028235E38", 3.4028235e38L},
    {"123456789012345678901234567890", 123456789012345678901234567890.0L},
    {"1,000000059604644775390625", 1.000000059604644775390625L},
};

std::string WithSeparator(std::string text, char separator) {
  std::replace(text.begin(), text.end(), ',', separator);
  return text;
}

std::string WithOtherCharacter(std::string text, char separator) {
  std::replace(text.begin(), text.end(), ',', separator == ',' ? '.' : ',');
  return text;
}

TEST(ParseFloat32Text, ReadsTheSameNumbersWithEitherSeparator) {
  for (const char separator : {',', '.'}) {
    for (const auto& c : kAccepted) {
      const std::string text = WithSeparator(c.text, separator);
      SCOPED_TRACE(text);
      // Compares without tolerance: the reader must give the very long double the compiler makes
      // of the literal. Zeros of either sign compare equal, so the sign of "-," is not checked.
      EXPECT_EQ(ParseFloat32Text(text, separator), c.value);
    }
  }
}

// A point typed on a comma system, or a comma on a point system, would
// otherwise read a different number.
TEST(ParseFloat32Text, RefusesTheOtherDecimalCharacter) {
  for (const char separator : {',', '.'}) {
    for (const auto& c : kAccepted) {
      // A text such as 1E3 has no character to exchange and would stay valid, so it cannot be
      // expected to throw.
      if (std::string(c.text).find(',') == std::string::npos) continue;
      const std::string text = WithOtherCharacter(c.text, separator);
      SCOPED_TRACE(text);
      EXPECT_THROW(ParseFloat32Text(text, separator), FloatConversionError);
    }
  }
}

TEST(ParseFloat32Text, RefusesEverythingOutsideTheSyntax) {
  // Blanks are allowed around a number but not inside it, and a tab is not a blank. 1E5000 has the
  // right syntax but exceeds even the extended range, and gets the same error type. INF and NAN
  // are refused although Float32Text writes them.
  const char* const texts[] = {
      "",
      " ",
      "+",
      "-",
      "E5",
      "1E",
      "1E+",
      "1,5,5",
      "1,,5",
      "1 000",
      "1 000,5",
      "1\xC2\xA0"
      "000",
      "1,5x",
      "0x10",
      "$10",
      "INF",
      "NAN",
      "1e5,5",
      "--1",
      "1-",
      "+-1",
      "1 E5",
      "1E 5",
      "1E5000",
      "-1E5000",
      "\t1",
      "１",
  };
  for (const char separator : {',', '.'}) {
    for (const char* text : texts) {
      SCOPED_TRACE(text);
      EXPECT_THROW(ParseFloat32Text(text, separator), FloatConversionError);
    }
  }
}

// The window runs under the user's locale, whose decimal character may be a
// comma; the conversions must read and write the same under any of them.
class UnderCommaLocale : public ::testing::Test {
 protected:
  // Windows names its locales by language, country and code page.
#ifdef _WIN32
  static constexpr const char* kCommaLocale = "Russian_Russia.1251";
#else
  static constexpr const char* kCommaLocale = "ru_RU.UTF-8";
#endif

  void SetUp() override {
    // A null argument only asks for the current name. The result is copied because the next
    // setlocale may overwrite it, and it is taken before the skip because TearDown runs after a
    // skipped SetUp too.
    saved_ = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, kCommaLocale) == nullptr) {
      GTEST_SKIP() << "the " << kCommaLocale << " locale is not installed";
    }
    // Without a comma in effect the test would pass and prove nothing.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  }
  void TearDown() override {
    std::setlocale(LC_ALL, saved_.c_str());
  }

 private:
  std::string saved_;
};

// Asks for the point as well as the comma: a reader that followed the locale would stop at the
// point in "2.5".
TEST_F(UnderCommaLocale, ConversionsIgnoreTheProcessLocale) {
  EXPECT_EQ(ParseFloat32Text("2.5", '.'), 2.5L);
  EXPECT_EQ(ParseFloat32Text("2,5", ','), 2.5L);
  EXPECT_EQ(ParseFloat32Text("-1.25E2", '.'), -125.0L);
  EXPECT_THROW(ParseFloat32Text("2,5", '.'), FloatConversionError);
  EXPECT_EQ(Float32Text(1.2345f, "00.00", '.'), "01.23");
  EXPECT_EQ(Float32Text(2.675f, "00.00", ','), "02,67");
  EXPECT_EQ(Float32Text(std::numeric_limits<float>::max(), "00.0", '.'), "3.40282346638529E38");
}

// Returns a marker when nothing is thrown, so a text wrongly accepted fails the comparison.
std::string MessageOf(const std::string& text, char separator) {
  try {
    ParseFloat32Text(text, separator);
  } catch (const ConversionError& error) {
    return error.what();
  }
  return "no error";
}

TEST(ParseFloat32Text, MessageQuotesTheTextAsTyped) {
  EXPECT_EQ(MessageOf("1.5", ','), "'1.5' is not a valid floating point value");
  EXPECT_EQ(MessageOf(" 1 000 ", '.'), "' 1 000 ' is not a valid floating point value");
  EXPECT_EQ(MessageOf("1E5000", ','), "'1E5000' is not a valid floating point value");
}

TEST(FloatTexts, EveryShownTextReadsBackToTheSameSingle) {
  const float values[] = {0.0f, 12.5f, -1.5f, 99.95f, 1e-3f, 123.456f};
  for (const char separator : {',', '.'}) {
    for (const float value : values) {
      const std::string text = Float32Text(value, "00.00", separator);
      SCOPED_TRACE(text);
      const long double read = ParseFloat32Text(text, separator);
      // Two decimals move a value by at most half a hundredth, so this is a tolerance, not
      // equality: 123.456 comes back as 123.46, and 0.001 as 0.
      EXPECT_NEAR(static_cast<double>(read), value, 0.005);
    }
  }
  const float largest = std::numeric_limits<float>::max();
  // The 15 digits written lie slightly above the largest single, by far less than half a step, so
  // the cast rounds back to it and not to infinity.
  EXPECT_EQ(static_cast<float>(ParseFloat32Text(Float32Text(largest, "00.0", ','), ',')), largest);
}

}  // namespace
}  // namespace zorit
