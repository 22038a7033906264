#pragma once
// The slave's side of Modbus RTU: the CRC, where a request frame ends, and
// the reply the device gives to a complete request.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/device_model.h"

namespace zorit::sim {

using Frame = std::vector<std::uint8_t>;

// The longest frame Modbus RTU allows: address, 253 bytes of PDU, CRC.
inline constexpr std::size_t kMaxFrameBytes = 256;

// CRC-16 of Modbus RTU from a 256-entry table (initial 0xFFFF, reflected
// polynomial 0xA001).
std::uint16_t SlaveCrc16(std::span<const std::uint8_t> bytes);

// Appends the CRC, low byte first.
void AppendCrc(Frame& frame);

// True when the last two bytes are the CRC of the rest.
bool CrcMatches(std::span<const std::uint8_t> frame);

// The length of the request that starts the bytes received so far, once
// enough of it has arrived to tell; nothing for a function whose request
// length the slave does not know (such a frame ends at the line's silence).
std::optional<std::size_t> ExpectedRequestLength(std::span<const std::uint8_t> head);

// Whether a frame the line's silence ended can be a whole request: one of a
// function whose request length the slave knows has exactly that length (a
// multiple write that stops inside its head has none); a frame of any other
// function stands as it is.
bool IsWholeRequest(std::span<const std::uint8_t> frame);

// The first register address a request names, for the functions that carry
// one (bytes 2 and 3).
std::optional<std::uint16_t> RequestStartAddress(std::span<const std::uint8_t> frame);

// Serves one request whose CRC has been checked, at any slave address. Gives
// the reply to send, or nothing when the slave must stay silent (another
// slave's address, or a broadcast).
std::optional<Frame> ServeRequest(DeviceModel& model, std::span<const std::uint8_t> frame);

// The exception reply to a request: address, function with its high bit set,
// the code, CRC.
Frame ExceptionReply(std::span<const std::uint8_t> request, ModbusException code);

}  // namespace zorit::sim
