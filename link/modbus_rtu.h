#pragma once
// The four Modbus RTU transactions of the panel with the device at slave
// address 1. Each empties the input queue, sends its request whole and waits
// up to 300 ms for the reply, looking at the input queue every millisecond;
// the wait ends as soon as the complete reply's length, or exactly an
// exception reply of the device to this request, is in. What arrived is then
// judged once: only exactly the reply to this request is good, and a device
// that answers at once makes the exchange last little more than its frames'
// time on the line. After any other outcome it waits for the line to fall
// quiet and empties the queue again, so nothing it left behind reaches the
// next one; bytes that come after a good reply was taken are emptied, as
// stale, before the next request.
//
// The quiet wait is 300 ms, so a failed exchange takes about 600 ms. A
// caller that keeps a QuietWait lets the link notice late bytes and lengthen
// the quiet wait while they keep coming, up to 1.5 s, so a failed exchange
// then takes up to 1.8 s. Modbus RTU carries no transaction number: a reply
// later than its exchange waited would land in the next exchange and pass
// for its answer (the two channels' blocks are alike in form), so the
// session sends no request within kLatenessBound of one that went
// unanswered. The reply wait is measured on the steady clock.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/exchange_record.h"
#include "link/serial_port.h"

namespace zorit {

// The longest wait for a reply, and the quiet wait after a refused one.
inline constexpr std::chrono::milliseconds kReplyWait{300};

using ReplyBuffer = std::array<std::uint8_t, 256>;

// A read reply's registers follow its slave address, function code and byte
// count.
inline constexpr std::size_t kReadReplyHeaderBytes = 3;

// The longest the line is given to fall quiet after a failed exchange.
inline constexpr std::chrono::milliseconds kLongestQuietWait{1500};

// The latest a reply is looked for, counted from its request: the reply wait
// and the longest quiet wait after it. Until then a request that was not
// answered may still be, so no other request may be on the line (the session
// keeps them back); a reply later than this is beyond what the link can
// tell from the answer to the next request.
inline constexpr std::chrono::milliseconds kLatenessBound = kReplyWait + kLongestQuietWait;

// How long a failed exchange waits for late bytes, kept by the caller from
// one exchange on a port to the next. It starts at the reply wait. Bytes
// found stale before a request, or coming in while the line is given time
// to fall quiet, lengthen it (doubled, up to kLongestQuietWait), and the
// same failed exchange goes on waiting with the longer wait until the line
// stays quiet or its whole quiet time reached kLongestQuietWait. A failed
// exchange whose line stays quiet throughout (a silent device) shortens it
// again (halved, down to the reply wait).
class QuietWait {
 public:
  std::chrono::milliseconds Current() const { return current_; }
  void Lengthen();
  void Shorten();

 private:
  std::chrono::milliseconds current_ = kReplyWait;
};

// The callers tell only kReplyOk from the rest. A reply is good when it has
// exactly the complete reply's length, comes from slave address 1 with the
// request's function code, carries a byte count of twice the quantity asked
// (a read) or echoes the request's start register and quantity (a write),
// and its CRC matches. Each refusal, by its ExchangeOutcome:
//   kReplyShort (1), fewer bytes than the complete reply arrived and the
//     caller's buffer is untouched: NoReply, TooShort, Exception (an
//     exception reply of this slave to this function), and PortFailed when
//     the port could not count or read what was waiting;
//   kReplyBadCrc (2), at least the complete reply's length arrived and was
//     read into the buffer, then refused: BadCrc, TooLong, ForeignAddress,
//     OtherFunction, WrongByteCount, WrongEcho, and PortFailed when the port
//     gave fewer bytes than it had counted.
enum TransactionStatus : int {
  kReplyOk = 0,      // exactly the reply to this request
  kReplyShort = 1,   // no complete reply's length arrived; nothing stored
  kReplyBadCrc = 2,  // a reply was stored and refused
};

// CRC-16 of Modbus RTU: start 0xFFFF, reflected polynomial 0xA001. On the wire
// its low byte goes first, so over a whole frame including its CRC it is 0.
std::uint16_t ModbusCrc16(const std::uint8_t* data, std::uint8_t length);

// Every transaction also fills *record, when one is given, with what the
// exchange was, why its reply was refused, and what the two flushes emptied.
// Without a QuietWait the quiet wait after a failure is always the reply wait.

// Function 04: 14 input registers from startRegister. On kReplyOk the reply
// stands at the start of reply, the block from byte 3 on.
int ReadMeasBlock(PortDescriptor port, ReplyBuffer& reply, std::uint16_t startRegister,
                  ExchangeRecord* record = nullptr, QuietWait* quiet = nullptr);

// Function 03: 26 holding registers from startRegister, as above.
int ReadParamBlock(PortDescriptor port, ReplyBuffer& reply, std::uint16_t startRegister,
                   ExchangeRecord* record = nullptr, QuietWait* quiet = nullptr);

// Function 10: the 52 bytes of a parameter block image to 26 holding
// registers from startRegister.
int WriteParamBlock(PortDescriptor port, std::span<const std::uint8_t, 52> data,
                    std::uint16_t startRegister, ExchangeRecord* record = nullptr,
                    QuietWait* quiet = nullptr);

// Function 10: one register (high address byte always 0), its two bytes as given.
int WriteCommandRegister(PortDescriptor port, std::span<const std::uint8_t, 2> data,
                         std::uint8_t registerAddress, ExchangeRecord* record = nullptr,
                         QuietWait* quiet = nullptr);

}  // namespace zorit
