#include "link/modbus_rtu.h"

#include <algorithm>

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
  return 3 + 2 * std::size_t{registers} + kCrcLength;
}
constexpr std::size_t kWriteReplyLength = 6 + kCrcLength;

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

// Takes counted bytes off the queue without keeping them.
void DropWaiting(PortDescriptor port, std::size_t count) {
  std::array<std::uint8_t, 256> scratch{};
  while (count > 0) {
    const std::size_t got =
        ReadWaiting(port, std::span(scratch).first(std::min(count, scratch.size())));
    if (got == 0) return;
    count -= got;
  }
}

// One exchange: the request goes out whole, the reply gets one fixed wait,
// and the input queue is counted once after it. Whatever is waiting then is
// the reply, old bytes included; only its length and CRC decide the status.
int Examine(PortDescriptor port, std::size_t minimumReply, ReplyBuffer& reply,
            ExchangeRecord& record);

int Transact(PortDescriptor port, std::span<const std::uint8_t> request, std::size_t minimumReply,
             ReplyBuffer& reply, ExchangeRecord* record) {
  ExchangeRecord local;
  ExchangeRecord& out = record != nullptr ? *record : local;
  out = ExchangeRecord{};
  out.started = std::chrono::system_clock::now();
  const auto began = std::chrono::steady_clock::now();
  out.request.assign(request.begin(), request.end());
  WriteFrame(port, request);
  out.status = Examine(port, minimumReply, reply, out);
  out.duration = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - began);
  return out.status;
}

int Examine(PortDescriptor port, std::size_t minimumReply, ReplyBuffer& reply,
            ExchangeRecord& record) {
  SleepFully(kReplyWait);
  const std::optional<std::size_t> waiting = WaitingByteCount(port);
  if (!waiting) {
    record.outcome = ExchangeOutcome::PortFailed;
    return kReplyShort;
  }
  if (*waiting < minimumReply) {
    record.outcome = *waiting == 0 ? ExchangeOutcome::NoReply : ExchangeOutcome::TooShort;
    return kReplyShort;
  }
  if (*waiting > reply.size()) {
    record.outcome = ExchangeOutcome::TooLong;
    // No reply of this device is that long, so the surplus is old or foreign
    // bytes: the queue is emptied of what was counted and the reply refused.
    ReadWaiting(port, reply);
    DropWaiting(port, *waiting - reply.size());
    return kReplyBadCrc;
  }
  const auto received = std::span(reply).first(*waiting);
  // A line that fails between the count and the read (an adapter pulled just
  // then) leaves the buffer as an earlier exchange filled it, and that reply
  // must never pass for this one.
  if (ReadWaiting(port, received) != received.size()) {
    record.outcome = ExchangeOutcome::PortFailed;
    return kReplyBadCrc;
  }
  record.reply.assign(received.begin(), received.end());
  if (!CrcMatches(received)) {
    record.outcome = ExchangeOutcome::BadCrc;
    return kReplyBadCrc;
  }
  return kReplyOk;
}

int ReadRegisters(PortDescriptor port, ReplyBuffer& reply, std::uint8_t function,
                  std::uint16_t startRegister, std::uint16_t count, ExchangeRecord* record) {
  std::array<std::uint8_t, kReadRequestLength> request{
      kSlaveAddress,          function,        HighByte(startRegister),
      LowByte(startRegister), HighByte(count), LowByte(count)};
  AppendCrc(request);
  return Transact(port, request, ReadReplyLength(count), reply, record);
}

template <std::size_t RequestLength>
int WriteRegisters(PortDescriptor port, std::uint16_t startRegister, std::uint16_t count,
                   std::span<const std::uint8_t> data, ExchangeRecord* record) {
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
  return Transact(port, request, kWriteReplyLength, reply, record);
}

}  // namespace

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
                  ExchangeRecord* record) {
  return ReadRegisters(port, reply, kReadInputRegisters, startRegister, kMeasRegisterCount, record);
}

int ReadParamBlock(PortDescriptor port, ReplyBuffer& reply, std::uint16_t startRegister,
                   ExchangeRecord* record) {
  return ReadRegisters(port, reply, kReadHoldingRegisters, startRegister, kParamRegisterCount,
                       record);
}

int WriteParamBlock(PortDescriptor port, std::span<const std::uint8_t, 52> data,
                    std::uint16_t startRegister, ExchangeRecord* record) {
  return WriteRegisters<kParamWriteRequestLength>(port, startRegister, kParamRegisterCount, data,
                                                  record);
}

int WriteCommandRegister(PortDescriptor port, std::span<const std::uint8_t, 2> data,
                         std::uint8_t registerAddress, ExchangeRecord* record) {
  return WriteRegisters<kCommandWriteRequestLength>(port, registerAddress, kCommandRegisterCount,
                                                    data, record);
}

}  // namespace zorit
