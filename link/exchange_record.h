#pragma once
// What one exchange on the line was, beside the 0/1/2 status a transaction
// returns to its caller: the bytes both ways, when and how long it took, and
// why a reply was refused. The exchange log and the command line's trace show
// it; nothing in the link decides anything from it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zorit {

enum class ExchangeOutcome {
  Good,            // exactly the reply to this request
  NoReply,         // nothing arrived within the wait
  TooShort,        // fewer bytes than the complete reply
  TooLong,         // more bytes than the complete reply: stray bytes on the line
  BadCrc,          // the CRC over what arrived does not match
  ForeignAddress,  // a reply from another slave address
  OtherFunction,   // a reply to another function code
  Exception,       // an exception reply; exceptionCode holds its code
  WrongByteCount,  // a read reply whose byte count is not twice the quantity asked
  WrongEcho,       // a write reply echoing another start register or quantity
  PortFailed,      // the port could not count or read its input (adapter pulled)
};

struct ExchangeRecord {
  std::chrono::system_clock::time_point started{};
  std::chrono::microseconds duration{0};
  std::vector<std::uint8_t> request;
  std::vector<std::uint8_t> reply;  // every byte read after the wait, as it came
  int status = 0;                   // what the transaction returned
  ExchangeOutcome outcome = ExchangeOutcome::Good;
  std::uint8_t exceptionCode = 0;       // set for ExchangeOutcome::Exception
  std::size_t staleBytesDiscarded = 0;  // emptied from the input queue before sending
  std::size_t lateBytesDiscarded = 0;   // emptied once the line fell quiet after a refusal
  // The first of the discarded bytes as they came, at most
  // kDiscardedBytesKept of each: what the log shows of them.
  std::vector<std::uint8_t> staleBytes;
  std::vector<std::uint8_t> lateBytes;
  // Nothing or only part of a reply came within the wait, and bytes came
  // after it: the device answers later than the wait.
  bool lateReply = false;
};

inline constexpr std::size_t kDiscardedBytesKept = 256;

// The outcome in the panel's words, for example "нет ответа" or
// "исключение 02: недопустимый адрес данных", then "устройство отвечает с
// опозданием" for a late reply, followed by the stale bytes
// discarded before sending and the late ones discarded after a refusal when
// there were any; "OK" for a good reply with nothing stale.
// A reply from another address or to another function names the one that
// came: "ответ от другого адреса 02".
std::string DescribeOutcome(const ExchangeRecord& record);

// DescribeOutcome with the discarded bytes themselves after each count, in
// hexadecimal: "нет ответа; отброшено опоздавших байт: 3 (01 04 1C)". The
// exchange log and the command line's trace show this.
std::string DescribeOutcomeWithBytes(const ExchangeRecord& record);

// Bytes as two-digit upper-case hexadecimal separated by spaces: "01 04 00 0E".
std::string HexBytes(std::span<const std::uint8_t> bytes);

}  // namespace zorit
