/*
 * Turns the technician's plan and the channel's parameter block into the rule a bump test is
 * judged by, and carries the test into its record. The baseline has to be taken first, since
 * RuleOf chooses the alarm threshold against it. BeginningRecord then stores what is known before
 * the gas and leaves the record unfinished; CompleteRecord later adds the curve and its judgement
 * and marks it finished.
 */
#include "bump_test/bump_recording.h"

#include "bump_test/bump_texts.h"

namespace zorit {

std::optional<double> AlarmThresholdFor(const ParamBlock& block, double gasConcentration,
                                        double baseline) {
  const double threshold =
      FallsWithGas(gasConcentration, baseline) ? block.LowerThreshold1 : block.UpperThreshold1;
  if (!ThresholdFacesGas(threshold, gasConcentration, baseline)) return std::nullopt;
  return threshold;
}

BumpRule RuleOf(const BumpPlan& plan, const ParamBlock& block, double baseline) {
  BumpRule rule{.gasConcentration = plan.gasConcentration,
                .reachShare = plan.reachShare,
                .timeLimit = plan.timeLimit,
                .recoveryLimit = plan.recoveryLimit};
  // The threshold stays empty both when the plan does not ask for the check and when the gas
  // cannot trip it; AnalyseBump then skips the alarm, so neither case fails the test.
  if (plan.checkAlarm)
    rule.alarmThreshold = AlarmThresholdFor(block, plan.gasConcentration, baseline);
  return rule;
}

BumpRecord BeginningRecord(const BumpPlan& plan, const ParamBlock& block, const BumpRule& rule,
                           const BumpBaseline& baseline, std::string time, std::string program,
                           std::string version) {
  BumpRecord record;
  record.time = std::move(time);
  record.tag = plan.tag;
  record.channel = plan.channel;
  record.channelName = block.Name;
  record.channelType = block.ChannelType;
  record.technician = plan.technician;
  record.gasConcentration = plan.gasConcentration;
  record.gasUnit = plan.gasUnit;
  record.gasLot = plan.gasLot;
  record.gasLotNone = plan.gasLotNone;
  record.gasExpires = plan.gasExpires;
  // The share, the limits and the threshold come from the rule rather than the plan, so the record
  // keeps what the test is judged by.
  record.reachShare = rule.reachShare;
  record.alarmThreshold = rule.alarmThreshold;
  record.timeLimitMs = rule.timeLimit.count();
  record.recoveryLimitMs = rule.recoveryLimit.count();
  record.baseline = baseline.value;
  record.baselineBand = baseline.band;
  record.intervalDays = plan.intervalDays;
  record.program = std::move(program);
  record.version = std::move(version);
  record.finished = false;
  return record;
}

void TakeCurve(BumpRecord& record, const BumpCurve& curve) {
  // The old removal time and points are dropped first, so taking a curve again into the same
  // record leaves no duplicates.
  record.removedAtMs.reset();
  if (curve.removedAt) record.removedAtMs = curve.removedAt->count();
  record.curve.clear();
  for (const BumpPoint& p : curve.points) record.curve.push_back({p.since.count(), p.value});
}

void CompleteRecord(BumpRecord& record, const BumpCurve& curve, const BumpResult& result,
                    const std::optional<std::string>& stoppedWhy) {
  record.peak = result.peak;
  record.t50 = result.t50;
  record.t90 = result.t90;
  record.alarm = result.alarm;
  record.recovery = result.recovery;
  TakeCurve(record, curve);
  // An interruption outranks the judgement: its verdict and reasons are left out, while the peak,
  // the times and the curve are still kept.
  if (stoppedWhy) {
    record.result = kBumpInterruptedKey;
    record.reason = bump_texts::Interrupted(*stoppedWhy);
  } else {
    record.result = result.passed ? kBumpPassedKey : kBumpFailedKey;
    record.reason = result.reason;
  }
  record.finished = true;
}

}  // namespace zorit
