/*
 * Fills a calibration record in stages around the command, then reduces a session's records to one
 * verdict and its words. The block must be recorded before the command, while it still holds the
 * old point, and again from the block read back. A failure is marked after that second stage,
 * which would otherwise set the grade again.
 */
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
  // Without a sensitivity the comparisons and the grade stay as they were; the new point is
  // already stored.
  if (!record.sensitivity) return;
  const SensitivityComparison comparison =
      CompareSensitivity(*record.sensitivity, earlier.first, earlier.previous);
  record.sensitivityVsFirst = comparison.vsFirst;
  record.sensitivityVsPrevious = comparison.vsPrevious;
  record.sensitivityGrade = GradeKey(comparison.grade);
}

void MarkFailed(CalibrationRecord& record, std::string reason) {
  record.passed = false;
  record.reason = std::move(reason);
  record.sensitivityGrade.clear();
}

Verdict SessionVerdict(std::span<const CalibrationRecord> steps) {
  if (steps.empty()) return Verdict::Nothing;
  bool unknown = false;
  for (const CalibrationRecord& step : steps) {
    if (!step.finished) {
      // The loop goes on because a later failure outranks an unknown: unfinished then failed gives
      // Failed, unfinished then passed gives Unknown.
      unknown = true;
    } else if (!step.passed) {
      return Verdict::Failed;
    }
  }
  return unknown ? Verdict::Unknown : Verdict::Passed;
}

std::string VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::Nothing:
      return "калибровка не выполнена";
    case Verdict::Passed:
      return kResultPassed;
    case Verdict::Failed:
      return kResultFailed;
    case Verdict::Unknown:
      return kResultUnknown;
  }
  return "";
}

}  // namespace zorit
