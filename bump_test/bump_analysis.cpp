/*
 * Judges a polled exposure to gas against a rule and gathers the times, the verdict and the
 * failure texts into one result. AnalyseBump picks a direction from the baseline and the gas, cuts
 * the curve at the removal and hands both to the search helpers, so rising and falling readings go
 * through the same comparisons. Recovery gets the whole curve, since it looks past the removal.
 * Points must be in time order, because the searches stop at the first match. Each failed check
 * adds to the reason, and the test passes when the reason is still empty after the last one.
 */
#include "bump_test/bump_analysis.h"

#include <algorithm>
#include <cmath>

#include "bump_test/bump_texts.h"

namespace zorit {
namespace {

using std::chrono::milliseconds;

double SecondsOf(milliseconds duration) {
  return static_cast<double>(duration.count()) / 1000.0;
}

// The reading's way toward the gas: positive as it goes, whichever way the
// gas lies from the baseline.
struct Toward {
  double baseline;
  double sign;  // +1 rising, -1 falling
  // With a baseline of 20.9 and gas at 0 the sign is -1, so a reading of 5.9 is 15 on its way,
  // while 21.9 gives -1, a move away from the gas.
  double operator()(double value) const { return sign * (value - baseline); }
};

Toward TowardGas(double gasConcentration, double baseline) {
  return {baseline, FallsWithGas(gasConcentration, baseline) ? -1.0 : 1.0};
}

// The points while the gas was on: every one up to its removal.
std::span<const BumpPoint> Exposure(const BumpCurve& curve) {
  if (!curve.removedAt) return curve.points;
  // A poll stamped exactly at the removal stays in the exposure, and Recovery skips that same
  // poll, so none counts for both. The span only views the curve's points, so the curve must
  // outlive it.
  const auto end = std::find_if(curve.points.begin(), curve.points.end(),
                                [&](const BumpPoint& p) { return p.since > *curve.removedAt; });
  return {curve.points.begin(), end};
}

// The first time the way toward the gas reaches goal. Between two polls in
// a row the reading is taken to have moved in a straight line; across a
// failed poll nothing is known, so the reading's own time counts (the latest
// the crossing can have been). Gas applied at 0 with the reading at the
// baseline starts the line.
std::optional<double> FirstCrossing(std::span<const BumpPoint> points, const Toward& toward,
                                    double goal, bool interpolate) {
  std::optional<BumpPoint> previous = BumpPoint{milliseconds{0}, toward.baseline};
  for (const BumpPoint& point : points) {
    if (!point.value) {
      previous.reset();
      continue;
    }
    const double way = toward(*point.value);
    if (way >= goal) {
      const double at = SecondsOf(point.since);
      if (!interpolate || !previous) return at;
      const double before = toward(*previous->value);
      const double from = SecondsOf(previous->since);
      // A polled previous point is short of the goal, or the loop would have returned there. Only
      // the assumed start at the baseline can break that, with a goal of 0 or less, and this check
      // then keeps the division below from a zero step.
      if (way <= before) return at;
      // For a goal of 9, a way of 6 at 4 s and 12 at 6 s gives 4 + 2 * (3 / 6) = 5 s.
      return from + (at - from) * std::clamp((goal - before) / (way - before), 0.0, 1.0);
    }
    previous = point;
  }
  return std::nullopt;
}

// The mean of the last readings before removal.
std::optional<double> FinalReading(std::span<const BumpPoint> exposure) {
  double sum = 0.0;
  int count = 0;
  // Failed polls are passed over without being counted, so the readings averaged may reach back
  // over more polls than their number.
  for (auto p = exposure.rbegin(); p != exposure.rend() && count < kBumpFinalReadings; ++p) {
    if (!p->value) continue;
    sum += *p->value;
    ++count;
  }
  if (count == 0) return std::nullopt;
  return sum / count;
}

std::optional<double> Peak(std::span<const BumpPoint> exposure, const Toward& toward) {
  std::optional<double> peak;
  for (const BumpPoint& p : exposure) {
    if (p.value && (!peak || toward(*p.value) > toward(*peak))) peak = p.value;
  }
  return peak;
}

// Seconds from removal to the first reading within the baseline's band.
std::optional<double> Recovery(const BumpCurve& curve) {
  if (!curve.removedAt) return std::nullopt;
  for (const BumpPoint& p : curve.points) {
    // Only polls after the removal count: gas off at 30 s and the first reading inside the band at
    // 48 s make 18 s.
    if (p.since <= *curve.removedAt || !p.value) continue;
    if (std::abs(*p.value - curve.baseline.value) <= curve.baseline.band) {
      return SecondsOf(p.since - *curve.removedAt);
    }
  }
  return std::nullopt;
}

void AddReason(BumpResult& result, const std::string& reason) {
  if (!result.reason.empty()) result.reason += "; ";
  result.reason += reason;
}

// A time that is absent is outside the limit, just like a late one; a time exactly at the limit is
// within it.
bool Within(const std::optional<double>& seconds, milliseconds limit) {
  return seconds && *seconds <= SecondsOf(limit);
}

}  // namespace

bool FallsWithGas(double gasConcentration, double baseline) {
  return gasConcentration < baseline;
}

// A threshold equal to the baseline has a way of 0 and does not face the gas.
bool ThresholdFacesGas(double threshold, double gasConcentration, double baseline) {
  return TowardGas(gasConcentration, baseline)(threshold) > 0.0;
}

bool AtPlateau(std::span<const BumpPoint> exposure, double gasConcentration, double baseline) {
  if (exposure.empty() || !exposure.back().value) return false;
  // Until the exposure has lasted a whole window there is no plateau: a newest poll at 4 s puts
  // the start at -1 s.
  const milliseconds windowStart = exposure.back().since - kBumpPlateauWindow;
  if (windowStart < milliseconds{0}) return false;
  const double allowed = kBumpPlateauShare * std::abs(gasConcentration - baseline);
  double low = *exposure.back().value;
  double high = low;
  for (auto p = exposure.rbegin(); p != exposure.rend(); ++p) {
    if (!p->value) return false;
    low = std::min(low, *p->value);
    high = std::max(high, *p->value);
    // The poll at or before the window's start is included, so the stretch judged is never shorter
    // than the window. With polls every 2 s and the newest at 20 s, the walk goes back to 14 s.
    if (p->since <= windowStart) return high - low <= allowed;
  }
  return false;
}

BumpResult AnalyseBump(const BumpRule& rule, const BumpCurve& curve, char decimalSeparator) {
  BumpResult result;
  const double baseline = curve.baseline.value;
  const Toward toward = TowardGas(rule.gasConcentration, baseline);
  result.baseline = baseline;
  result.falling = toward.sign < 0;
  const std::span<const BumpPoint> exposure = Exposure(curve);
  result.peak = Peak(exposure, toward);
  if (!result.peak) {
    AddReason(result, bump_texts::NoReadings());
    return result;
  }

  if (const auto final = FinalReading(exposure)) {
    result.finalRise = *final - baseline;
    const double finalWay = toward(*final);
    // The shares are of the final rise, not of the way to the gas: a reading that ends 40 above
    // the baseline has its t90 at 36. One that ends at or behind the baseline has no rise to
    // divide, so both times stay empty.
    if (finalWay > 0.0) {
      result.t50 = FirstCrossing(exposure, toward, 0.5 * finalWay, true);
      result.t90 = FirstCrossing(exposure, toward, 0.9 * finalWay, true);
    }
  }

  // This is a distance, not a reading: from 20.9 toward gas at 0 with a share of 0.8 it is 16.72,
  // which the failure text shows as the reading 4.18.
  const double needed = rule.reachShare * std::abs(rule.gasConcentration - baseline);
  result.reachedAfter = FirstCrossing(exposure, toward, needed, false);
  result.reached = Within(result.reachedAfter, rule.timeLimit);
  if (!result.reached) {
    AddReason(result, bump_texts::NotReached(*result.peak, baseline + toward.sign * needed,
                                             rule.gasConcentration, rule.reachShare, rule.timeLimit,
                                             decimalSeparator));
  }

  if (rule.alarmThreshold) {
    // The threshold has to face the gas, which RuleOf sees to. One behind the baseline would make
    // the goal negative, and a reading still at the baseline would count as a trip.
    result.alarm = FirstCrossing(exposure, toward, toward(*rule.alarmThreshold), false);
    if (!result.alarm) {
      AddReason(result, bump_texts::AlarmNotReached(result.falling, *rule.alarmThreshold,
                                                    rule.timeLimit, decimalSeparator));
    } else if (!Within(result.alarm, rule.timeLimit)) {
      AddReason(result, bump_texts::AlarmLate(result.falling, *rule.alarmThreshold, *result.alarm,
                                              rule.timeLimit, decimalSeparator));
    }
  }

  if (curve.removedAt) {
    result.recovery = Recovery(curve);
    if (!Within(result.recovery, rule.recoveryLimit)) {
      AddReason(result, bump_texts::NotRecovered(baseline, curve.baseline.band, rule.recoveryLimit,
                                                 decimalSeparator));
    }
  }
  result.passed = result.reason.empty();
  return result;
}

}  // namespace zorit
