#pragma once
// A channel's 26 holding registers: fifteen parameters and, at registers 16
// to 18, the three calibration command registers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "device/register_image.h"
#include "device/register_map.h"

namespace zorit {

struct ParamBlock {
  std::uint16_t ChannelType = 0;
  std::uint16_t MeasPeriod = 0;
  float UpperThreshold2 = 0;
  float UpperThreshold1 = 0;
  float LowerThreshold1 = 0;
  float LowerThreshold2 = 0;
  std::uint16_t ThermoCompType = 0;
  std::uint16_t HeatingTime = 0;
  float CalConc = 0;
  float CalConc2 = 0;
  std::string Name;  // UTF-8
  float Rounding = 0;
  std::uint16_t AdcCalZero = 0;
  std::uint16_t AdcCalValue = 0;
  std::uint16_t AdcCalValue2 = 0;
};

using ParamImage = std::array<std::uint8_t, kParamImageBytes>;

// The fifteen parameters of an image; the command registers are ignored.
ParamBlock DecodeParamBlock(ConstRegisterImage image);

// A zeroed image with the fifteen parameters stored, so the command
// registers are zero. Throws FloatOverflowError for a float beyond single.
ParamImage EncodeParamBlock(const ParamBlock& block);

// The fifteen table texts, row 1 first.
std::array<std::string, 15> ParamTexts(ConstRegisterImage image, char decimalSeparator);

// Converts the fifteen row texts (row 1 first) into a zeroed image, row by
// row; the first text that does not convert throws its ConversionError, and
// *failedRow, when given, holds its 1-based row by then.
ParamImage ParamImageFromTexts(std::span<const std::string, 15> texts, char decimalSeparator,
                               std::size_t* failedRow = nullptr);

// The image that writes a few new texts over a block read from the device:
// each row given a text (row 1 first) is converted as ParamImageFromTexts
// converts it, every other row keeps the registers read byte for byte, so a
// float with more digits than its mask shows is not rounded to its text.
// The command registers are zero, as in every block write. The first text
// that does not convert throws its ConversionError, *failedRow as above.
ParamImage EditedParamImage(const ParamImage& read,
                            std::span<const std::optional<std::string>, 15> newTexts,
                            char decimalSeparator, std::size_t* failedRow = nullptr);

}  // namespace zorit
