/*
 * Keeps one table that ties each calibration's typed name to its exchange kind, command register
 * and point field, and answers lookups from it; the undo image is built from the same command
 * registers.
 */
#include "session/calibrations.h"

#include <array>

#include "device/register_image.h"
#include "device/register_map.h"

namespace zorit {
namespace {

// The accessors below pick entries by position, so the order must stay zero, value, value2.
constexpr std::array<Calibration, 3> kCalibrations = {{
    {"zero", ExchangeKind::CalZero, kCalZeroCommandRegister, "AdcCalZero"},
    {"value", ExchangeKind::CalValue, kCalValueCommandRegister, "AdcCalValue"},
    {"value2", ExchangeKind::CalValue2, kCalValue2CommandRegister, "AdcCalValue2"},
}};

}  // namespace

const Calibration& CalZero() {
  return kCalibrations[0];
}

const Calibration& CalValue() {
  return kCalibrations[1];
}

const Calibration& CalValue2() {
  return kCalibrations[2];
}

int PointCounts(const Calibration& calibration, const ParamBlock& block) {
  switch (calibration.commandRegister) {
    case kCalValueCommandRegister:
      return block.AdcCalValue;
    case kCalValue2CommandRegister:
      return block.AdcCalValue2;
    // The zero calibration lands here, as would any unknown register.
    default:
      return block.AdcCalZero;
  }
}

ParamImage BlockToRestore(const ParamImage& readBefore) {
  ParamImage image = readBefore;
  for (const std::uint16_t command :
       {kCalZeroCommandRegister, kCalValueCommandRegister, kCalValue2CommandRegister}) {
    // Channel 1's register numbers double as offsets within a block, so this serves either
    // channel's image.
    PutInt16Field(image, command, 0);
  }
  return image;
}

std::optional<Calibration> CalibrationNamed(const std::string& name) {
  for (const Calibration& calibration : kCalibrations) {
    if (name == calibration.name) return calibration;
  }
  return std::nullopt;
}

}  // namespace zorit
