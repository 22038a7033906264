#pragma once
// A calibration the device took changes one calibration point of the
// channel's parameter block, and the parameter table must show it: a later
// write of the table would otherwise put the old point back.

#include <optional>

#include "device/param_block.h"
#include "session/calibrations.h"

namespace zorit::ui {

class ValueListEditor;

// Puts the point that calibration sets, as block holds it, into its row of
// the table; every other row keeps what it shows, typed edits included.
// With no block (the read back failed) the row is emptied: it no longer
// knows the device's point, and an empty row stops a write with the usual
// conversion error instead of sending the old point back.
void ShowCalibrationPoint(ValueListEditor& grid, const Calibration& calibration,
                          const std::optional<ParamImage>& block);

}  // namespace zorit::ui
