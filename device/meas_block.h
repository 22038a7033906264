#pragma once
// A channel's 14 input registers of live readings.

#include <array>
#include <cstdint>
#include <string>

#include "device/register_image.h"
#include "device/register_map.h"

namespace zorit {

struct MeasBlock {
  float Concentration = 0;
  std::uint16_t AdcCounts = 0;
  std::uint16_t AdcMillivolts = 0;
  float Temperature = 0;
  std::uint16_t BatteryMillivolts = 0;
  float SupplyCurrent = 0;
  std::uint16_t BatteryDischargeTime = 0;
  std::uint16_t BatteryChargeTime = 0;
  std::uint16_t BatteryCapacity = 0;
  float OffStateCurrent = 0;
};

using MeasImage = std::array<std::uint8_t, kMeasImageBytes>;

// Every bit pattern is a valid block: decoding never fails.
MeasBlock DecodeMeasBlock(ConstRegisterImage image);
MeasImage EncodeMeasBlock(const MeasBlock& block);

// The ten table texts in row order (row 2 is AdcMillivolts, row 3 AdcCounts).
std::array<std::string, 10> MeasTexts(ConstRegisterImage image, char decimalSeparator);

}  // namespace zorit
