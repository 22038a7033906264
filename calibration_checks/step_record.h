#pragma once
// The parts of a calibration record that come from the device's block, filled
// the same way by the panel's guide and by zorit: what the block said before
// the command, and what the point and the sensitivity became after it.

#include "device/param_block.h"
#include "records/calibration_record.h"
#include "session/calibrations.h"

namespace zorit {

// The channel's name and type, the span's parameter and the point before.
void RecordBlockBefore(CalibrationRecord& record, const Calibration& calibration,
                       const ParamBlock& before);

// The point read back and, for a span, the sensitivity against the earlier
// ones with its grade. The record's kind must be calibration's.
void RecordBlockAfter(CalibrationRecord& record, const Calibration& calibration,
                      const ParamBlock& after, const EarlierSensitivities& earlier);

}  // namespace zorit
