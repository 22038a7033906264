#include "calibration_checks/step_record.h"

#include "calibration_checks/calibration_checks.h"

namespace zorit {
void RecordBlockBefore(CalibrationRecord& record, const Calibration& calibration,
                       const ParamBlock& before) {
  record.channelName = before.Name;
  record.channelType = before.ChannelType;
  record.parameterConcentration = SpanConcentration(calibration, before);
  record.pointBefore = PointCounts(calibration, before);
}

void RecordBlockAfter(CalibrationRecord& record, const Calibration& calibration,
                      const ParamBlock& after, const EarlierSensitivities& earlier) {
  record.pointAfter = PointCounts(calibration, after);
  record.sensitivity = Sensitivity(calibration, after);
  if (!record.sensitivity) return;
  const SensitivityComparison comparison =
      CompareSensitivity(*record.sensitivity, earlier.first, earlier.previous);
  record.sensitivityVsFirst = comparison.vsFirst;
  record.sensitivityVsPrevious = comparison.vsPrevious;
  record.sensitivityGrade = GradeKey(comparison.grade);
}

}  // namespace zorit
