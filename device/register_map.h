#pragma once
// Where the device keeps its two channels and their blocks.

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorit {

inline constexpr std::uint8_t SlaveAddress = 1;

// Every register of channel 2 is its channel-1 register plus 32.
inline constexpr std::array<std::uint16_t, 2> ChannelBase = {0, 32};

inline constexpr std::size_t kMeasBlockRegisters = 14;   // input registers
inline constexpr std::size_t kParamBlockRegisters = 26;  // holding registers
inline constexpr std::size_t kMeasImageBytes = 2 * kMeasBlockRegisters;
inline constexpr std::size_t kParamImageBytes = 2 * kParamBlockRegisters;

// Calibration command registers inside a channel's parameter block. Writing
// kCalibrationCommandValue (bytes 01 00) to one starts that calibration.
inline constexpr std::uint16_t kCalZeroCommandRegister = 16;
inline constexpr std::uint16_t kCalValueCommandRegister = 17;
inline constexpr std::uint16_t kCalValue2CommandRegister = 18;
inline constexpr std::array<std::uint8_t, 2> kCalibrationCommandValue = {0x01, 0x00};

}  // namespace zorit
