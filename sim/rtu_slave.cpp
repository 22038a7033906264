/*
 * Checks Modbus RTU request frames and turns them into replies, with a table-driven CRC-16 for
 * both directions. ServeRequest tests a frame's length and address, passes register reads and
 * writes to the DeviceModel by function code, and gets back either a normal reply or an exception
 * frame. Nothing is kept between calls except the constant CRC table, so the device's state lives
 * wholly in the model the caller passes in. Length and CRC tests are separate functions, and the
 * frame helpers index without bounds checks, relying on the length test having come first.
 */
#include "sim/rtu_slave.h"

#include <array>

#include "device/register_map.h"

namespace zorit::sim {
namespace {

constexpr std::uint16_t kCrcPolynomial = 0xA001;  // 0x8005 bit-reversed

// Entry n is the CRC register after shifting byte n through eight steps, lowest bit first, which
// is why the polynomial is the reversed one. Byte 0x01 ends as 0xC0C1.
constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned byte = 0; byte < table.size(); ++byte) {
    auto crc = static_cast<std::uint16_t>(byte);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1U) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ kCrcPolynomial)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    table[byte] = crc;
  }
  return table;
}

constexpr auto kCrcTable = MakeCrcTable();

enum Function : std::uint8_t {
  kReadCoils = 0x01,
  kReadDiscreteInputs = 0x02,
  kReadHoldingRegisters = 0x03,
  kReadInputRegisters = 0x04,
  kWriteSingleCoil = 0x05,
  kWriteSingleRegister = 0x06,
  kWriteMultipleCoils = 0x0F,
  kWriteMultipleRegisters = 0x10,
};

constexpr std::uint8_t kBroadcastAddress = 0;
constexpr std::uint8_t kExceptionFlag = 0x80;
constexpr std::size_t kCrcBytes = 2;
// Address, function, start, quantity or value, CRC.
constexpr std::size_t kFixedRequestBytes = 8;
// Address, function, start, quantity, byte count: the head of a multiple write.
constexpr std::size_t kMultipleWriteHeadBytes = 7;

// Registers travel high byte first, so 0x00 0x20 reads as 32. The caller makes sure that at + 1
// lies inside the frame.
std::uint16_t Word(std::span<const std::uint8_t> frame, std::size_t at) {
  return static_cast<std::uint16_t>(frame[at] << 8 | frame[at + 1]);
}

void AppendWord(Frame& frame, std::uint16_t value) {
  frame.push_back(static_cast<std::uint8_t>(value >> 8));
  frame.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

Frame ReplyHead(std::span<const std::uint8_t> request) {
  return Frame{request[0], request[1]};
}

Frame Finished(Frame frame) {
  AppendCrc(frame);
  return frame;
}

using Reader = std::optional<ModbusException> (DeviceModel::*)(std::uint16_t, std::uint16_t,
                                                               std::vector<std::uint16_t>&) const;

// One path for both read functions: the member pointer picks the register bank. The model judges
// the address range, and its refusal becomes the exception reply.
Frame ServeRead(const DeviceModel& model, Reader read, std::span<const std::uint8_t> request) {
  std::vector<std::uint16_t> values;
  if (auto error = (model.*read)(Word(request, 2), Word(request, 4), values)) {
    return ExceptionReply(request, *error);
  }
  Frame reply = ReplyHead(request);
  // The byte count field is a single byte, so it can describe at most 127 registers.
  reply.push_back(static_cast<std::uint8_t>(2 * values.size()));
  for (std::uint16_t value : values) {
    AppendWord(reply, value);
  }
  return Finished(std::move(reply));
}

Frame ServeWriteSingle(DeviceModel& model, std::span<const std::uint8_t> request) {
  const std::array<std::uint16_t, 1> value = {Word(request, 4)};
  if (auto error = model.WriteHoldingRegisters(Word(request, 2), value)) {
    return ExceptionReply(request, *error);
  }
  // The normal reply echoes the request.
  return Frame(request.begin(), request.end());
}

Frame ServeWriteMultiple(DeviceModel& model, std::span<const std::uint8_t> request) {
  const std::uint16_t start = Word(request, 2);
  const std::uint16_t quantity = Word(request, 4);
  const std::uint8_t byteCount = request[6];
  // The frame's length was derived from the byte count alone, so this match keeps the loop below
  // inside the frame. With quantity 2 and count 4 the frame has 13 bytes, and values are read at 7
  // and 9, ahead of the CRC at 11. The product is computed as an int, so a large quantity cannot
  // wrap round to a small count.
  if (byteCount != 2 * quantity || quantity == 0) {
    return ExceptionReply(request, ModbusException::IllegalDataValue);
  }
  std::vector<std::uint16_t> values;
  for (std::size_t i = 0; i < quantity; ++i) {
    values.push_back(Word(request, kMultipleWriteHeadBytes + 2 * i));
  }
  if (auto error = model.WriteHoldingRegisters(start, values)) {
    return ExceptionReply(request, *error);
  }
  Frame reply = ReplyHead(request);
  AppendWord(reply, start);
  AppendWord(reply, quantity);
  return Finished(std::move(reply));
}

bool IsMultipleWrite(std::uint8_t function) {
  return function == kWriteMultipleCoils || function == kWriteMultipleRegisters;
}

bool IsWrite(std::uint8_t function) {
  return function == kWriteSingleRegister || function == kWriteMultipleRegisters;
}

}  // namespace

std::uint16_t SlaveCrc16(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t byte : bytes) {
    // The low byte of the register, mixed with the data byte, picks the entry that replaces eight
    // single-bit steps.
    crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ byte) & 0xFF]);
  }
  return crc;
}

void AppendCrc(Frame& frame) {
  const std::uint16_t crc = SlaveCrc16(frame);
  // The CRC goes low byte first, unlike the register words.
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

bool CrcMatches(std::span<const std::uint8_t> frame) {
  if (frame.size() < kCrcBytes + 2) {
    return false;
  }
  const auto body = frame.first(frame.size() - kCrcBytes);
  const auto crc =
      static_cast<std::uint16_t>(frame[frame.size() - 1] << 8 | frame[frame.size() - 2]);
  return SlaveCrc16(body) == crc;
}

// No value means either that more bytes are needed or that the function code has no known length.
// A multiple write needs its seventh byte first: a count of 4 gives 7 + 4 + 2 = 13.
std::optional<std::size_t> ExpectedRequestLength(std::span<const std::uint8_t> head) {
  if (head.size() < 2) {
    return std::nullopt;
  }
  switch (head[1]) {
    case kReadCoils:
    case kReadDiscreteInputs:
    case kReadHoldingRegisters:
    case kReadInputRegisters:
    case kWriteSingleCoil:
    case kWriteSingleRegister:
      return kFixedRequestBytes;
    case kWriteMultipleCoils:
    case kWriteMultipleRegisters:
      if (head.size() < kMultipleWriteHeadBytes) {
        return std::nullopt;
      }
      return kMultipleWriteHeadBytes + head[6] + kCrcBytes;
    default:
      return std::nullopt;
  }
}

bool IsWholeRequest(std::span<const std::uint8_t> frame) {
  if (frame.size() < 2) {
    return false;
  }
  if (const auto expected = ExpectedRequestLength(frame)) {
    return *expected == frame.size();
  }
  // An unknown function passes at any length, so that ServeRequest can answer it with
  // IllegalFunction. A multiple write too short to hold its byte count is refused.
  return !IsMultipleWrite(frame[1]);
}

std::optional<std::uint16_t> RequestStartAddress(std::span<const std::uint8_t> frame) {
  if (frame.size() < 4) {
    return std::nullopt;
  }
  switch (frame[1]) {
    case kReadHoldingRegisters:
    case kReadInputRegisters:
    case kWriteSingleRegister:
    case kWriteMultipleRegisters:
      return Word(frame, 2);
    // Coil functions get no address here, so a fault set for one channel does not apply to them.
    default:
      return std::nullopt;
  }
}

Frame ExceptionReply(std::span<const std::uint8_t> request, ModbusException code) {
  // The top bit of the function code marks an exception: a failed 0x03 comes back as 0x83.
  Frame reply{request[0], static_cast<std::uint8_t>(request[1] | kExceptionFlag),
              static_cast<std::uint8_t>(code)};
  return Finished(std::move(reply));
}

std::optional<Frame> ServeRequest(DeviceModel& model, std::span<const std::uint8_t> frame) {
  // The CRC is not compared here; CrcMatches does that.
  if (frame.size() < kCrcBytes + 2 || !IsWholeRequest(frame)) {
    return std::nullopt;
  }
  const std::uint8_t address = frame[0];
  const std::uint8_t function = frame[1];
  if (address != SlaveAddress && address != kBroadcastAddress) {
    return std::nullopt;
  }
  // A broadcast is carried out when it writes and never answered.
  if (address == kBroadcastAddress && !IsWrite(function)) {
    return std::nullopt;
  }
  Frame reply;
  switch (function) {
    case kReadHoldingRegisters:
      reply = ServeRead(model, &DeviceModel::ReadHoldingRegisters, frame);
      break;
    case kReadInputRegisters:
      reply = ServeRead(model, &DeviceModel::ReadInputRegisters, frame);
      break;
    case kWriteSingleRegister:
      reply = ServeWriteSingle(model, frame);
      break;
    case kWriteMultipleRegisters:
      reply = ServeWriteMultiple(model, frame);
      break;
    default:
      reply = ExceptionReply(frame, ModbusException::IllegalFunction);
      break;
  }
  // Dropped only now, after the model has carried out the write; an exception to a broadcast is
  // dropped as well.
  if (address == kBroadcastAddress) {
    return std::nullopt;
  }
  return reply;
}

}  // namespace zorit::sim
