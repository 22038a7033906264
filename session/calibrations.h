#pragma once
// The three calibrations of a channel: which command register starts each,
// and which parameter takes the ADC counts of the point it sets.

#include <cstdint>
#include <optional>
#include <string>

#include "device/param_block.h"
#include "session/exchange_what.h"

namespace zorit {

struct Calibration {
  const char* name;               // as typed on the command line: "zero", "value", "value2"
  ExchangeKind kind;              // how the exchange log names its command
  std::uint16_t commandRegister;  // channel 1's; channel 2 adds its base
  const char* pointField;         // the parameter that takes the ADC counts of the point
};

const Calibration& CalZero();
const Calibration& CalValue();
const Calibration& CalValue2();

// Nothing for a name that is not one of the three.
std::optional<Calibration> CalibrationNamed(const std::string& name);

// The ADC counts of the point the calibration sets, as a block holds them.
int PointCounts(const Calibration& calibration, const ParamBlock& block);

// The block to write to undo a calibration: the one read before the command,
// with its command registers zeroed so that writing it back cannot start a
// calibration again, whatever the device left in them.
ParamImage BlockToRestore(const ParamImage& readBefore);

}  // namespace zorit
