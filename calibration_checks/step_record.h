#pragma once
// The parts of a calibration record that come from the device's block, filled
// the same way by the panel's guide and by zorit: what the block said before
// the command, and what the point and the sensitivity became after it.

#include <span>
#include <string>

#include "calibration_checks/calibration_checks.h"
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

// The step failed: its reason, and no grade, since a sensitivity of a
// failed calibration grades nothing (the numbers stay for the record).
void MarkFailed(CalibrationRecord& record, std::string reason);

// One verdict for the steps of a session.
Verdict SessionVerdict(std::span<const CalibrationRecord> steps);
// "годен", "не годен", "прервано после команды: итог неизвестен", and
// "калибровка не выполнена" when no step was recorded.
std::string VerdictText(Verdict verdict);

}  // namespace zorit
