#include "link/modbus_rtu.h"

#include <algorithm>

#include "link/link_clock.h"

namespace zorit {

namespace {

constexpr std::uint8_t kSlaveAddress = 0x01;
constexpr std::uint8_t kReadHoldingRegisters = 0x03;
constexpr std::uint8_t kReadInputRegisters = 0x04;
constexpr std::uint8_t kWriteMultipleRegisters = 0x10;

constexpr std::uint16_t kMeasRegisterCount = 14;
constexpr std::uint16_t kParamRegisterCount = 26;
constexpr std::uint16_t kCommandRegisterCount = 1;

// A read request is address, function, start and quantity; a write request
// adds the byte count and the register data.
constexpr std::size_t kCrcLength = 2;
constexpr std::size_t kReadHeaderLength = 6;
constexpr std::size_t kWriteHeaderLength = 7;
constexpr std::size_t kReadRequestLength = kReadHeaderLength + kCrcLength;
constexpr std::size_t kParamWriteRequestLength =
    kWriteHeaderLength + 2 * kParamRegisterCount + kCrcLength;
constexpr std::size_t kCommandWriteRequestLength =
    kWriteHeaderLength + 2 * kCommandRegisterCount + kCrcLength;

// A read reply is address, function, byte count, the registers and the CRC;
// a write reply echoes address, function, start and quantity before its CRC.
// The complete reply's length is the least that counts as an answer.
constexpr std::size_t ReadReplyLength(std::uint16_t registers) {
  return kReadReplyHeaderBytes + 2 * std::size_t{registers} + kCrcLength;
}
constexpr std::size_t kWriteReplyLength = 6 + kCrcLength;
// Address, function with its top bit set, exception code, CRC.
constexpr std::size_t kExceptionReplyLength = 3 + kCrcLength;
constexpr std::uint8_t kExceptionFlag = 0x80;

constexpr std::uint16_t kCrcStart = 0xFFFF;
constexpr std::uint16_t kCrcPolynomial = 0xA001;  // 0x8005 bit-reversed

constexpr std::uint8_t HighByte(std::uint16_t value) {
  return static_cast<std::uint8_t>(value >> 8);
}
constexpr std::uint8_t LowByte(std::uint16_t value) {
  return static_cast<std::uint8_t>(value);
}

// The CRC travels low byte first, unlike every other 16-bit field.
void AppendCrc(std::span<std::uint8_t> frame) {
  const std::size_t covered = frame.size() - kCrcLength;
  const std::uint16_t crc = ModbusCrc16(frame.data(), static_cast<std::uint8_t>(covered));
  frame[covered] = LowByte(crc);
  frame[covered + 1] = HighByte(crc);
}

bool CrcMatches(std::span<const std::uint8_t> reply) {
  const std::size_t covered = reply.size() - kCrcLength;
  const auto received = static_cast<std::uint16_t>(reply[covered] | (reply[covered + 1] << 8));
  return ModbusCrc16(reply.data(), static_cast<std::uint8_t>(covered)) == received;
}

// Empties the input queue and tells how many bytes it held; the first of
// them, up to a reply buffer's worth, go into kept for the record.
std::size_t EmptyInputQueue(PortDescriptor port, std::vector<std::uint8_t>& kept) {
  const std::size_t waiting = WaitingByteCount(port).value_or(0);
  kept.resize(std::min(waiting, kDiscardedBytesKept));
  kept.resize(ReadWaiting(port, kept));
  DiscardWaiting(port);
  return waiting;
}

std::uint16_t Word(std::span<const std::uint8_t> frame, std::size_t at) {
  return static_cast<std::uint16_t>(frame[at] << 8 | frame[at + 1]);
}

bool IsRead(std::span<const std::uint8_t> request) {
  return request[1] != kWriteMultipleRegisters;
}

// What a reply of exactly the complete length says about itself, judged
// against the request it should answer.
ExchangeOutcome JudgeCompleteReply(std::span<const std::uint8_t> reply,
                                   std::span<const std::uint8_t> request) {
  if (!CrcMatches(reply)) return ExchangeOutcome::BadCrc;
  if (reply[0] != kSlaveAddress) return ExchangeOutcome::ForeignAddress;
  if (reply[1] != request[1]) return ExchangeOutcome::OtherFunction;
  if (IsRead(request)) {
    if (reply[2] != 2 * Word(request, 4)) return ExchangeOutcome::WrongByteCount;
  } else if (Word(reply, 2) != Word(request, 2) || Word(reply, 4) != Word(request, 4)) {
    return ExchangeOutcome::WrongEcho;
  }
  return ExchangeOutcome::Good;
}

// Exactly an exception reply of this slave to the request's function, with
// its CRC matching: the device's whole answer when it refuses a request.
bool IsExceptionReply(std::span<const std::uint8_t> reply, std::span<const std::uint8_t> request) {
  return reply.size() == kExceptionReplyLength && CrcMatches(reply) && reply[0] == kSlaveAddress &&
         reply[1] == (request[1] | kExceptionFlag);
}

// Fewer bytes than the complete reply: an exception reply from this slave
// to this function, or a reply that is not all there.
ExchangeOutcome JudgeShortReply(std::span<const std::uint8_t> reply,
                                std::span<const std::uint8_t> request, ExchangeRecord& record) {
  if (IsExceptionReply(reply, request)) {
    record.exceptionCode = reply[2];
    return ExchangeOutcome::Exception;
  }
  return ExchangeOutcome::TooShort;
}

// What the reply wait read out of the input queue to look at. Only five
// bytes alone in the queue are ever read during the wait, to tell an
// exception reply from the start of a longer one; the rest stays queued
// for Examine.
struct TakenAside {
  std::array<std::uint8_t, kExceptionReplyLength> bytes{};
  std::size_t count = 0;
  bool readFailed = false;  // the port gave fewer bytes than it had counted

  std::span<const std::uint8_t> Bytes() const { return std::span(bytes).first(count); }
};

// The reply wait looks at the input queue once per step. A step of 1 ms
// ends an exchange within about a millisecond of its reply's last byte and
// still leaves the thread asleep nearly all of the wait.
constexpr std::chrono::milliseconds kReplyStep{1};

// The reply wait's deadline, on the steady clock of every platform: the wait
// lasts its 300 ms on the wall whatever each step takes. Counting the sleeps
// instead would stretch it under load (a 1 ms sleep then lasts several) and
// let a reply far later than the wait pass as good; on Windows, which sleeps
// in timer ticks of up to 15.6 ms, to seconds.
class ReplyWaitClock {
 public:
  bool Expired() const { return LinkNow() - start_ >= kReplyWait; }
  void Step() { SleepFully(kReplyStep); }

 private:
  LinkTime start_ = LinkNow();
};

// Waits after the request up to the reply wait, looking at the input queue
// each step, and ends as soon as there is something to judge: at least the
// complete reply's length, exactly an exception reply to this request, or a
// port that can no longer count its input (an adapter pulled). Whatever
// else waits at the end, a reply cut short or nothing, is judged after the
// whole wait, as late bytes of it may still come.
TakenAside AwaitReply(PortDescriptor port, std::span<const std::uint8_t> request,
                      std::size_t replyLength) {
  TakenAside taken;
  for (ReplyWaitClock clock;; clock.Step()) {
    const std::optional<std::size_t> waiting = WaitingByteCount(port);
    if (!waiting) return taken;
    const std::size_t arrived = taken.count + *waiting;
    if (arrived >= replyLength) return taken;
    // Five bytes come alone as an exception reply, or as the start of a
    // longer reply; only reading them tells which. Once read they stay
    // aside, and as the queue only grows from here, this happens once.
    if (arrived == kExceptionReplyLength && taken.count == 0) {
      taken.count = ReadWaiting(port, taken.bytes);
      if (taken.count != kExceptionReplyLength) {
        taken.readFailed = true;
        return taken;
      }
      if (IsExceptionReply(taken.Bytes(), request)) return taken;
    }
    if (clock.Expired()) return taken;
  }
}

// The outcome of looking at the queue, and the status it gives: 1 when the
// caller's buffer was left alone because no complete reply's length came,
// 2 when the bytes were read into it and refused.
struct Verdict {
  ExchangeOutcome outcome;
  int status;
};

// Looks at the input queue once, after the reply wait, and decides whether
// what arrived, the bytes the wait took aside first and then what waits in
// the queue, is exactly the reply to this request.
Verdict Examine(PortDescriptor port, std::span<const std::uint8_t> request, std::size_t replyLength,
                const TakenAside& taken, ReplyBuffer& reply, ExchangeRecord& record) {
  const std::span<const std::uint8_t> aside = taken.Bytes();
  record.reply.assign(aside.begin(), aside.end());
  if (taken.readFailed) return {ExchangeOutcome::PortFailed, kReplyShort};
  const std::optional<std::size_t> waiting = WaitingByteCount(port);
  if (!waiting) return {ExchangeOutcome::PortFailed, kReplyShort};
  const std::size_t arrived = aside.size() + *waiting;
  if (arrived == 0) return {ExchangeOutcome::NoReply, kReplyShort};
  if (arrived < replyLength) {
    // Read aside for the record: the caller's buffer keeps what it held, as
    // nothing of this reply is usable.
    std::array<std::uint8_t, 256> partial{};
    std::ranges::copy(aside, partial.begin());
    const std::size_t got = ReadWaiting(port, std::span(partial).subspan(aside.size(), *waiting));
    const auto received = std::span(partial).first(aside.size() + got);
    record.reply.assign(received.begin(), received.end());
    if (got != *waiting) return {ExchangeOutcome::PortFailed, kReplyShort};
    return {JudgeShortReply(received, request, record), kReplyShort};
  }
  // Beyond the buffer's 256 bytes the rest is left to the quiet-line flush
  // that follows every refused reply.
  const auto counted = std::span(reply).first(std::min(arrived, reply.size()));
  std::ranges::copy(aside, counted.begin());
  const std::size_t stored = aside.size() + ReadWaiting(port, counted.subspan(aside.size()));
  record.reply.assign(counted.begin(), counted.begin() + static_cast<std::ptrdiff_t>(stored));
  // A line that fails between the count and the read (an adapter pulled just
  // then) leaves the buffer partly as an earlier exchange filled it, and that
  // reply must never pass for this one.
  if (stored != counted.size()) return {ExchangeOutcome::PortFailed, kReplyBadCrc};
  if (arrived > replyLength) return {ExchangeOutcome::TooLong, kReplyBadCrc};
  const ExchangeOutcome outcome = JudgeCompleteReply(counted, request);
  return {outcome, outcome == ExchangeOutcome::Good ? kReplyOk : kReplyBadCrc};
}

bool ShowsALateReply(ExchangeOutcome outcome) {
  switch (outcome) {
    case ExchangeOutcome::TooLong:
    case ExchangeOutcome::BadCrc:
    case ExchangeOutcome::ForeignAddress:
    case ExchangeOutcome::OtherFunction:
    case ExchangeOutcome::WrongByteCount:
    case ExchangeOutcome::WrongEcho:
      return true;
    default:
      return false;
  }
}

// Gives a failed exchange's line time to fall quiet and empties what came
// meanwhile; the count emptied. With a QuietWait it goes on while bytes
// keep coming, each time with the longer wait, for at most the longest
// quiet wait in all: a late reply is often followed by the one to the
// failed request itself.
// The first of the emptied bytes, up to kDiscardedBytesKept, go into kept.
// A line that stays quiet shortens the quiet wait again, unless the exchange
// itself already showed a late reply.
std::size_t AwaitQuietLine(PortDescriptor port, QuietWait* quiet, bool lateShown,
                           std::vector<std::uint8_t>& kept) {
  kept.clear();
  if (quiet == nullptr) {
    SleepFully(kReplyWait);
    return EmptyInputQueue(port, kept);
  }
  std::size_t late = 0;
  std::chrono::milliseconds waited{0};
  std::vector<std::uint8_t> came;
  while (waited < kLongestQuietWait) {
    const auto step = std::min(quiet->Current(), kLongestQuietWait - waited);
    SleepFully(step);
    waited += step;
    const std::size_t count = EmptyInputQueue(port, came);
    if (count == 0) break;
    late += count;
    kept.insert(kept.end(), came.begin(),
                came.begin() + static_cast<std::ptrdiff_t>(
                                   std::min(came.size(), kDiscardedBytesKept - kept.size())));
    quiet->Lengthen();
  }
  if (late == 0 && !lateShown) quiet->Shorten();
  return late;
}

// One exchange. Whatever waited before the request is stale and goes first;
// the reply gets up to one reply wait, which ends as soon as the complete
// reply is in, and the queue is judged once after it. Bytes that come after
// a reply was taken stay queued and are the next exchange's stale bytes.
// After a refused or missing reply the line is given one more reply wait to
// fall quiet and is emptied again, so a reply that comes late, or the rest
// of one cut short, never reaches the next exchange.
int Transact(PortDescriptor port, std::span<const std::uint8_t> request, std::size_t replyLength,
             ReplyBuffer& reply, ExchangeRecord* record, QuietWait* quiet) {
  ExchangeRecord local;
  ExchangeRecord& out = record != nullptr ? *record : local;
  out = ExchangeRecord{};
  out.started = std::chrono::system_clock::now();
  const auto began = std::chrono::steady_clock::now();
  out.request.assign(request.begin(), request.end());
  out.staleBytesDiscarded = EmptyInputQueue(port, out.staleBytes);
  // Bytes between two exchanges came after the last one ended: a reply
  // later than its exchange waited.
  if (quiet != nullptr && out.staleBytesDiscarded > 0) quiet->Lengthen();
  WriteFrame(port, request);
  const TakenAside taken = AwaitReply(port, request, replyLength);
  const Verdict verdict = Examine(port, request, replyLength, taken, reply, out);
  out.outcome = verdict.outcome;
  out.status = verdict.status;
  // A reply of the wrong shape, or more than one reply's worth, is most
  // likely an earlier request's late reply on top of this one's.
  const bool lateShown = ShowsALateReply(out.outcome);
  if (quiet != nullptr && lateShown) quiet->Lengthen();
  if (out.status != kReplyOk) {
    out.lateBytesDiscarded = AwaitQuietLine(port, quiet, lateShown, out.lateBytes);
    // Nothing, or only the start of a reply, came within the wait, and
    // bytes came after it: the device answers, only too late.
    out.lateReply = out.lateBytesDiscarded > 0 && (out.outcome == ExchangeOutcome::NoReply ||
                                                   out.outcome == ExchangeOutcome::TooShort);
  }
  out.duration = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - began);
  return out.status;
}

int ReadRegisters(PortDescriptor port, ReplyBuffer& reply, std::uint8_t function,
                  std::uint16_t startRegister, std::uint16_t count, ExchangeRecord* record,
                  QuietWait* quiet) {
  std::array<std::uint8_t, kReadRequestLength> request{
      kSlaveAddress,          function,        HighByte(startRegister),
      LowByte(startRegister), HighByte(count), LowByte(count)};
  AppendCrc(request);
  return Transact(port, request, ReadReplyLength(count), reply, record, quiet);
}

template <std::size_t RequestLength>
int WriteRegisters(PortDescriptor port, std::uint16_t startRegister, std::uint16_t count,
                   std::span<const std::uint8_t> data, ExchangeRecord* record, QuietWait* quiet) {
  std::array<std::uint8_t, RequestLength> request{kSlaveAddress,
                                                  kWriteMultipleRegisters,
                                                  HighByte(startRegister),
                                                  LowByte(startRegister),
                                                  HighByte(count),
                                                  LowByte(count),
                                                  static_cast<std::uint8_t>(2 * count)};
  std::ranges::copy(data, request.begin() + kWriteHeaderLength);
  AppendCrc(request);
  ReplyBuffer reply{};
  return Transact(port, request, kWriteReplyLength, reply, record, quiet);
}

}  // namespace

void QuietWait::Lengthen() {
  current_ = std::min(2 * current_, kLongestQuietWait);
}

void QuietWait::Shorten() {
  current_ = std::max(current_ / 2, kReplyWait);
}

std::uint16_t ModbusCrc16(const std::uint8_t* data, std::uint8_t length) {
  std::uint16_t crc = kCrcStart;
  for (std::uint8_t index = 0; index < length; ++index) {
    std::uint8_t byte = data[index];
    for (int bit = 0; bit < 8; ++bit) {
      const bool carry = ((crc ^ byte) & 1U) != 0;
      crc = static_cast<std::uint16_t>(crc >> 1);
      if (carry) crc ^= kCrcPolynomial;
      byte = static_cast<std::uint8_t>(byte >> 1);
    }
  }
  return crc;
}

int ReadMeasBlock(PortDescriptor port, ReplyBuffer& reply, std::uint16_t startRegister,
                  ExchangeRecord* record, QuietWait* quiet) {
  return ReadRegisters(port, reply, kReadInputRegisters, startRegister, kMeasRegisterCount, record,
                       quiet);
}

int ReadParamBlock(PortDescriptor port, ReplyBuffer& reply, std::uint16_t startRegister,
                   ExchangeRecord* record, QuietWait* quiet) {
  return ReadRegisters(port, reply, kReadHoldingRegisters, startRegister, kParamRegisterCount,
                       record, quiet);
}

int WriteParamBlock(PortDescriptor port, std::span<const std::uint8_t, 52> data,
                    std::uint16_t startRegister, ExchangeRecord* record, QuietWait* quiet) {
  return WriteRegisters<kParamWriteRequestLength>(port, startRegister, kParamRegisterCount, data,
                                                  record, quiet);
}

int WriteCommandRegister(PortDescriptor port, std::span<const std::uint8_t, 2> data,
                         std::uint8_t registerAddress, ExchangeRecord* record, QuietWait* quiet) {
  return WriteRegisters<kCommandWriteRequestLength>(port, registerAddress, kCommandRegisterCount,
                                                    data, record, quiet);
}

}  // namespace zorit
