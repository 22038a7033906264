// The words the exchange log and the command line's trace show for an
// exchange, and its bytes in hexadecimal.

#include "link/exchange_record.h"

#include <gtest/gtest.h>

namespace zorit {
namespace {

// One row: the fields of an exchange record that change its wording, and the words expected for
// them. lateReply comes last with a default so that the rows it doesn't concern can leave it off.
struct DescriptionCase {
  const char* name;
  ExchangeOutcome outcome;
  std::uint8_t exceptionCode;
  std::size_t stale;
  std::size_t late;
  const char* text;
  bool lateReply = false;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a failing row. Without
// it the row would be shown as raw bytes.
void PrintTo(const DescriptionCase& c, std::ostream* out) {
  *out << c.name;
}

// Each name becomes part of a test name, so it must be unique and hold only letters, digits and
// underscores. The rows also fix the order of the parts: outcome, late-reply remark, stale count,
// late count, joined by semicolons. A zero count adds nothing, so a plain good exchange reads just
// "OK".
const DescriptionCase kDescriptions[] = {
    {"Good", ExchangeOutcome::Good, 0, 0, 0, "OK"},
    {"NoReply", ExchangeOutcome::NoReply, 0, 0, 0, "нет ответа"},
    {"TooShort", ExchangeOutcome::TooShort, 0, 0, 0, "ответ слишком короткий"},
    {"TooLong", ExchangeOutcome::TooLong, 0, 0, 0, "лишние байты в ответе"},
    {"BadCrc", ExchangeOutcome::BadCrc, 0, 0, 0, "неверная CRC"},
    {"ForeignAddress", ExchangeOutcome::ForeignAddress, 0, 0, 0, "ответ от другого адреса"},
    {"OtherFunction", ExchangeOutcome::OtherFunction, 0, 0, 0, "ответ на другую функцию"},
    {"WrongByteCount", ExchangeOutcome::WrongByteCount, 0, 0, 0, "неверное число байт в ответе"},
    {"WrongEcho", ExchangeOutcome::WrongEcho, 0, 0, 0, "ответ на запись другого регистра"},
    {"PortFailed", ExchangeOutcome::PortFailed, 0, 0, 0, "порт не отвечает"},
    {"ExceptionKnownCode", ExchangeOutcome::Exception, 0x02, 0, 0,
     "исключение 02: недопустимый адрес данных"},
    {"ExceptionDeviceFailure", ExchangeOutcome::Exception, 0x04, 0, 0,
     "исключение 04: отказ устройства"},
    {"ExceptionUnknownCode", ExchangeOutcome::Exception, 0xA7, 0, 0,
     "исключение A7: неизвестный код"},
    {"GoodAfterStaleBytes", ExchangeOutcome::Good, 0, 3, 0, "OK; отброшено устаревших байт: 3"},
    {"NoReplyThenLateBytes", ExchangeOutcome::NoReply, 0, 0, 33,
     "нет ответа; отброшено опоздавших байт: 33"},
    {"StaleAndLate", ExchangeOutcome::TooShort, 0, 5, 17,
     "ответ слишком короткий; отброшено устаревших байт: 5; отброшено опоздавших байт: 17"},
    {"LateReply", ExchangeOutcome::NoReply, 0, 0, 33,
     "нет ответа; устройство отвечает с опозданием; отброшено опоздавших байт: 33", true},
};

// Carries no state of its own; it only gives TEST_P its parameter type.
class Description : public ::testing::TestWithParam<DescriptionCase> {};

// The record's reply and discarded-byte lists stay empty here, so the address and function
// outcomes give their words alone and the discarded bytes appear only as counts.
TEST_P(Description, NamesTheOutcomeAndWhatWasThrownAway) {
  const DescriptionCase& c = GetParam();
  ExchangeRecord record;
  record.outcome = c.outcome;
  record.exceptionCode = c.exceptionCode;
  record.staleBytesDiscarded = c.stale;
  record.lateBytesDiscarded = c.late;
  record.lateReply = c.lateReply;
  EXPECT_EQ(DescribeOutcome(record), c.text);
}

// The Outcomes prefix makes this suite Outcomes/Description, which keeps it apart from the plain
// Description tests below.
INSTANTIATE_TEST_SUITE_P(Outcomes, Description, ::testing::ValuesIn(kDescriptions),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused reply names what came instead, taken from its own bytes.
TEST(Description, NamesTheAddressOrFunctionThatCame) {
  // The address is the reply's first byte and the function its second, each shown as two
  // hexadecimal digits: 02 04 1C from a foreign address gives 02, while 01 03 1C with another
  // function gives 03.
  const struct {
    ExchangeOutcome outcome;
    std::vector<std::uint8_t> reply;
    const char* text;
  } cases[] = {
      {ExchangeOutcome::ForeignAddress, {0x02, 0x04, 0x1C}, "ответ от другого адреса 02"},
      {ExchangeOutcome::ForeignAddress, {0xF7, 0x04, 0x1C}, "ответ от другого адреса F7"},
      {ExchangeOutcome::OtherFunction, {0x01, 0x03, 0x1C}, "ответ на другую функцию 03"},
      {ExchangeOutcome::OtherFunction, {0x01, 0x06, 0x00}, "ответ на другую функцию 06"},
      // No reply bytes to tell from: the words alone.
      {ExchangeOutcome::OtherFunction, {}, "ответ на другую функцию"},
  };
  for (const auto& c : cases) {
    ExchangeRecord record;
    record.outcome = c.outcome;
    record.reply = c.reply;
    EXPECT_EQ(DescribeOutcome(record), c.text);
  }
}

// The log and the trace show the thrown-away bytes themselves; the shorter
// description used in messages keeps only their counts.
TEST(Description, WithBytesShowsTheDiscardedBytesInHexadecimal) {
  // Bytes kept and bytes counted are set separately, because a record may count more than it
  // keeps. Three late bytes kept out of five counted give "5 (01 84 04 …)", the ellipsis standing
  // for the rest; with equal numbers there is no ellipsis.
  const struct {
    std::vector<std::uint8_t> stale;
    std::size_t staleCount;
    std::vector<std::uint8_t> late;
    std::size_t lateCount;
    const char* text;
  } cases[] = {
      {{}, 0, {0x01, 0x04, 0x1C}, 3, "нет ответа; отброшено опоздавших байт: 3 (01 04 1C)"},
      {{0xFF, 0x00}, 2, {}, 0, "нет ответа; отброшено устаревших байт: 2 (FF 00)"},
      {{0xAA},
       1,
       {0x01, 0x84, 0x04},
       5,
       "нет ответа; отброшено устаревших байт: 1 (AA); отброшено опоздавших байт: 5 (01 84 04 …)"},
      // Counted but not kept: the count alone.
      {{}, 0, {}, 4, "нет ответа; отброшено опоздавших байт: 4"},
  };
  for (const auto& c : cases) {
    ExchangeRecord record;
    record.outcome = ExchangeOutcome::NoReply;
    record.staleBytes = c.stale;
    record.staleBytesDiscarded = c.staleCount;
    record.lateBytes = c.late;
    record.lateBytesDiscarded = c.lateCount;
    EXPECT_EQ(DescribeOutcomeWithBytes(record), c.text);
    // The same record, bytes included, must yield no parenthesis in the short form, so the
    // hexadecimal list can't leak into messages.
    EXPECT_EQ(DescribeOutcome(record).find('('), std::string::npos);
  }
}

// An empty run gives an empty string, the leading zero is kept (0x0E is "0E"), and no space
// follows the last byte.
TEST(HexBytes, TwoUpperCaseDigitsEachSeparatedBySpaces) {
  const struct {
    std::vector<std::uint8_t> bytes;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{0x00}, "00"},
      {{0x01, 0x04, 0x00, 0x0E}, "01 04 00 0E"},
      {{0xAB, 0xCD, 0xEF, 0xFF, 0x1A}, "AB CD EF FF 1A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexBytes(c.bytes), c.text);
  }
}

}  // namespace
}  // namespace zorit
