#pragma once
// What the panel and zorit share about a bump test beyond its judgement:
// which alarm threshold of the channel's block the gas is to trip, and the
// record of one test, begun as the gas goes on and completed with what the
// reading did.

#include <optional>
#include <string>

#include "bump_test/bump_analysis.h"
#include "device/param_block.h"
#include "records/bump_record.h"

namespace zorit {

// "Ниж. порог 1" for gas below the baseline (the depletion test of an oxygen
// channel), "Верхний порог 1" otherwise; nothing when that threshold lies
// behind the baseline, where the gas cannot trip it.
std::optional<double> AlarmThresholdFor(const ParamBlock& block, double gasConcentration,
                                        double baseline);

// The test as the technician set it up.
struct BumpPlan {
  std::string tag;
  int channel = 1;
  std::string technician;  // optional
  double gasConcentration = 0.0;
  std::string gasUnit;  // optional, as the cylinder states it
  std::string gasLot;   // optional
  bool gasLotNone = false;
  std::string gasExpires;  // optional, "YYYY-MM-DD"
  double reachShare = kDefaultBumpReachShare;
  std::chrono::milliseconds timeLimit = kDefaultBumpTimeLimit;
  std::chrono::milliseconds recoveryLimit = kDefaultBumpRecoveryLimit;
  double band = 0.1;  // of the baseline's steadiness, and of the recovery
  bool checkAlarm = true;
  int intervalDays = kDefaultBumpIntervalDays;
};

// The rule of the plan against the block read and the baseline taken.
BumpRule RuleOf(const BumpPlan& plan, const ParamBlock& block, double baseline);

// The record of a test about to expose the sensor: everything known before
// the gas goes on, at time (ISO 8601 local), by program (and its version).
BumpRecord BeginningRecord(const BumpPlan& plan, const ParamBlock& block, const BumpRule& rule,
                           const BumpBaseline& baseline, std::string time, std::string program,
                           std::string version);

// The curve as the record keeps it, the moment the gas came off with it.
void TakeCurve(BumpRecord& record, const BumpCurve& curve);

// Completes the record with the curve and its judgement; a test stopped
// before its end (stoppedWhy) is kept as interrupted, with why.
void CompleteRecord(BumpRecord& record, const BumpCurve& curve, const BumpResult& result,
                    const std::optional<std::string>& stoppedWhy);

}  // namespace zorit
