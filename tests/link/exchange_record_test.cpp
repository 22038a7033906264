// The words the exchange log and the command line's trace show for an
// exchange, and its bytes in hexadecimal.

#include "link/exchange_record.h"

#include <gtest/gtest.h>

namespace zorit {
namespace {

struct DescriptionCase {
  const char* name;
  ExchangeOutcome outcome;
  std::uint8_t exceptionCode;
  std::size_t stale;
  std::size_t late;
  const char* text;
  bool lateReply = false;
};

void PrintTo(const DescriptionCase& c, std::ostream* out) {
  *out << c.name;
}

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

class Description : public ::testing::TestWithParam<DescriptionCase> {};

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

INSTANTIATE_TEST_SUITE_P(Outcomes, Description, ::testing::ValuesIn(kDescriptions),
                         [](const auto& info) { return std::string(info.param.name); });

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
