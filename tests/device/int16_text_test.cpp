// Integer texts: what a technician may type into an integer row, and what the
// row shows.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "device/conversion_errors.h"
#include "device/text_conversions.h"

namespace zorit {
namespace {

// Checks the integer texts both ways: Int16Text writes a register as unsigned decimal, and
// ParseInt16Text reads signed decimal or unsigned hexadecimal. Refusals fall into two error types,
// one for texts that are no 32-bit integer and one for integers outside -32768..65535, and the
// last test pins the message of each.
TEST(Int16Text, PlainUnsignedDecimal) {
  EXPECT_EQ(Int16Text(0), "0");
  EXPECT_EQ(Int16Text(406), "406");
  EXPECT_EQ(Int16Text(32768), "32768");
  EXPECT_EQ(Int16Text(65535), "65535");
}

// The value is 32 bits wide because no 16-bit type spans -32768..65535.
struct AcceptCase {
  const char* text;
  std::int32_t value;
};

TEST(ParseInt16Text, AcceptsDecimalAndHexadecimalForms) {
  // Leading zeros do not mean octal. Blanks may lead but not follow.
  const AcceptCase cases[] = {
      {"0", 0},
      {"1000", 1000},
      {"+5", 5},
      {"-1", -1},
      {"-0", 0},
      {"007", 7},
      {"   42", 42},
      {"65535", 65535},
      {"-32768", -32768},
      {"$FF", 255},
      {"$ff", 255},
      {"x10", 16},
      {"X10", 16},
      {"0x10", 16},
      {"0X1f", 31},
      {"  $10", 16},
      {"0xFFFF", 65535},
      {"$FFFFFFFF", -1},  // the 32-bit pattern of -1
      {"$FFFF8000", -32768},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseInt16Text(c.text), c.value);
  }
}

TEST(ParseInt16Text, RefusesWhatIsNotAnInteger) {
  // Hexadecimal takes no sign. Numbers too wide for 32 bits belong here, not to the range error:
  // 2147483648 is refused as no integer, 2147483647 as out of range.
  const char* const texts[] = {
      "",     "   ",        "-",           "+",          "--1",
      "+-1",  "-$10",       "+$10",        "-0x10",      "42 ",
      "4 2",  "\t42",       "12a",         "1.5",        "1,5",
      "$",    "x",          "0x",          "0xG",        "$12345678 ",
      "1e3",  "2147483648", "-2147483649", "$100000000", "99999999999999999999",
      "１２",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseInt16Text(text), IntegerConversionError);
  }
}

// A value no 16-bit register can hold, in its signed or its unsigned form,
// would reach the device as something else entirely.
TEST(ParseInt16Text, RefusesNumbersNoRegisterCanHold) {
  // Eight hexadecimal digits are read as a signed 32-bit pattern: $FFFF7FFF is -32769, one below
  // the lowest value accepted.
  const char* const texts[] = {
      "65536",  "-32769",    "70000",     "2147483647", "-2147483648",
      "$10000", "$7FFFFFFF", "$80000000", "$FFFF7FFF",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseInt16Text(text), IntegerRangeError);
  }
}

std::string MessageOf(const std::string& text) {
  try {
    ParseInt16Text(text);
  } catch (const ConversionError& error) {
    return error.what();
  }
  return "no error";
}

TEST(ParseInt16Text, MessagesQuoteTheTextAsTyped) {
  EXPECT_EQ(MessageOf(" 12 "), "' 12 ' is not a valid integer value");
  EXPECT_EQ(MessageOf(""), "'' is not a valid integer value");
  EXPECT_EQ(MessageOf("Зорит"), "'Зорит' is not a valid integer value");
  EXPECT_EQ(MessageOf("65536"), "'65536' is out of range -32768..65535");
  // Blanks the parser skips still appear in the message.
  EXPECT_EQ(MessageOf("  -32769"), "'  -32769' is out of range -32768..65535");
}

}  // namespace
}  // namespace zorit
