#pragma once
// The four Modbus RTU transactions of the panel with the device at slave
// address 1. Each sends its request whole, waits a fixed 300 ms, takes
// everything that arrived in one read and checks only its length and CRC.

#include <array>
#include <chrono>
#include <cstdint>
#include <span>

#include "link/exchange_record.h"
#include "link/serial_port.h"

namespace zorit {

inline constexpr std::chrono::milliseconds kReplyWait{300};

using ReplyBuffer = std::array<std::uint8_t, 256>;

enum TransactionStatus : int {
  kReplyOk = 0,      // at least a complete reply's length arrived and its CRC matches
  kReplyShort = 1,   // fewer bytes arrived (or the port could not count them); nothing read
  kReplyBadCrc = 2,  // what arrived was read, and its last two bytes do not match (or the
                     // port gave fewer bytes than it had counted)
};

// CRC-16 of Modbus RTU: start 0xFFFF, reflected polynomial 0xA001. On the wire
// its low byte goes first, so over a whole frame including its CRC it is 0.
std::uint16_t ModbusCrc16(const std::uint8_t* data, std::uint8_t length);

// Every transaction also fills *record, when one is given, with what the
// exchange was and why its reply was refused.

// Function 04: 14 input registers from startRegister. On kReplyOk the reply
// stands at the start of reply, the block from byte 3 on.
int ReadMeasBlock(PortDescriptor port, ReplyBuffer& reply, std::uint16_t startRegister,
                  ExchangeRecord* record = nullptr);

// Function 03: 26 holding registers from startRegister, as above.
int ReadParamBlock(PortDescriptor port, ReplyBuffer& reply, std::uint16_t startRegister,
                   ExchangeRecord* record = nullptr);

// Function 10: the 52 bytes of a parameter block image to 26 holding
// registers from startRegister.
int WriteParamBlock(PortDescriptor port, std::span<const std::uint8_t, 52> data,
                    std::uint16_t startRegister, ExchangeRecord* record = nullptr);

// Function 10: one register (high address byte always 0), its two bytes as given.
int WriteCommandRegister(PortDescriptor port, std::span<const std::uint8_t, 2> data,
                         std::uint8_t registerAddress, ExchangeRecord* record = nullptr);

}  // namespace zorit
