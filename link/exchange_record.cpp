/*
 * Turns an ExchangeRecord into one line of Russian text for people to read. Both public describe
 * functions go through Describe, which puts the outcome's phrase first and then appends the
 * late-reply remark, the stale count and the late count, in that order, each only when it applies.
 * Everything comes from the record passed in and leaves as a new string, so no state is kept
 * between calls.
 */
#include "link/exchange_record.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace zorit {
namespace {

// The exception codes of the Modbus application protocol, by the name a
// technician meets in a device manual.
std::string_view ExceptionName(std::uint8_t code) {
  switch (code) {
    case 0x01:
      return "недопустимая функция";
    case 0x02:
      return "недопустимый адрес данных";
    case 0x03:
      return "недопустимое значение данных";
    case 0x04:
      return "отказ устройства";
    case 0x05:
      return "запрос принят, выполняется";
    case 0x06:
      return "устройство занято";
    case 0x08:
      return "ошибка чётности памяти";
    case 0x0A:
      return "шлюз: путь недоступен";
    case 0x0B:
      return "шлюз: устройство не ответило";
    default:
      return "неизвестный код";
  }
}

std::string TwoHexDigits(std::uint8_t byte) {
  // Two digits and the NUL that snprintf adds; only the digits are returned, so 10 gives "0A".
  std::array<char, 3> text{};
  std::snprintf(text.data(), text.size(), "%02X", byte);
  return {text.data(), 2};
}

constexpr std::size_t kAddressAt = 0;
constexpr std::size_t kFunctionAt = 1;

// " 02": the reply's byte at the position, as the frames show it.
std::string ReplyByte(const ExchangeRecord& record, std::size_t at) {
  // A reply that ends before the position adds nothing, and the phrase then stands without a byte.
  return at < record.reply.size() ? " " + TwoHexDigits(record.reply[at]) : std::string();
}

// " (01 04 1C …)": the bytes kept of count discarded ones.
std::string KeptBytes(std::span<const std::uint8_t> kept, std::size_t count) {
  if (kept.empty()) return {};
  // The ellipsis tells that more bytes were counted than kept: 300 discarded with 256 kept ends in
  // it, 3 with 3 kept does not.
  return " (" + HexBytes(kept) + (kept.size() < count ? " …" : "") + ")";
}

std::string OutcomeWords(const ExchangeRecord& record) {
  switch (record.outcome) {
    case ExchangeOutcome::Good:
      return "OK";
    case ExchangeOutcome::NoReply:
      return "нет ответа";
    case ExchangeOutcome::TooShort:
      return "ответ слишком короткий";
    case ExchangeOutcome::TooLong:
      return "лишние байты в ответе";
    case ExchangeOutcome::BadCrc:
      return "неверная CRC";
    case ExchangeOutcome::ForeignAddress:
      return "ответ от другого адреса" + ReplyByte(record, kAddressAt);
    case ExchangeOutcome::OtherFunction:
      return "ответ на другую функцию" + ReplyByte(record, kFunctionAt);
    case ExchangeOutcome::Exception:
      // The number is shown beside the name, so a code outside the table can still be looked up:
      // 0x07 gives "исключение 07: неизвестный код".
      return "исключение " + TwoHexDigits(record.exceptionCode) + ": " +
             std::string(ExceptionName(record.exceptionCode));
    case ExchangeOutcome::WrongByteCount:
      return "неверное число байт в ответе";
    case ExchangeOutcome::WrongEcho:
      return "ответ на запись другого регистра";
    case ExchangeOutcome::PortFailed:
      return "порт не отвечает";
  }
  // Reached only by a value that is no enumerator. The switch has no default, so a compiler can
  // warn when a new outcome is left without words.
  return "?";
}

std::string Describe(const ExchangeRecord& record, bool withBytes) {
  std::string words = OutcomeWords(record);
  if (record.lateReply) {
    words += "; устройство отвечает с опозданием";
  }
  // Tested whatever the outcome was, so a good reply may read "OK; отброшено устаревших байт: 3".
  if (record.staleBytesDiscarded > 0) {
    words += "; отброшено устаревших байт: " + std::to_string(record.staleBytesDiscarded);
    if (withBytes) words += KeptBytes(record.staleBytes, record.staleBytesDiscarded);
  }
  if (record.lateBytesDiscarded > 0) {
    words += "; отброшено опоздавших байт: " + std::to_string(record.lateBytesDiscarded);
    if (withBytes) words += KeptBytes(record.lateBytes, record.lateBytesDiscarded);
  }
  return words;
}

}  // namespace

std::string DescribeOutcome(const ExchangeRecord& record) {
  return Describe(record, false);
}

std::string DescribeOutcomeWithBytes(const ExchangeRecord& record) {
  return Describe(record, true);
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += TwoHexDigits(byte);
  }
  return text;
}

}  // namespace zorit
