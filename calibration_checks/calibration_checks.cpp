/*
 * Decides whether a calibration step may go on by holding the gas, the readings and the channel's
 * parameter block against limits, and gives the text to show when it may not. Zero and span
 * calibrations are told apart by their command register and often take separate paths. The checks
 * on the new point need two blocks, one read before the command and one after, because the old
 * points give the direction and the least distance expected of the new ones. SteadinessHold alone
 * keeps state between calls.
 */
#include "calibration_checks/calibration_checks.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "calibration_checks/check_texts.h"
#include "device/block_fields.h"
#include "device/register_map.h"

namespace zorit {
namespace {

bool IsZero(const Calibration& calibration) {
  return calibration.commandRegister == kCalZeroCommandRegister;
}

std::string_view CaptionOf(std::string_view field) {
  // The field must have a row in the parameter table, since the row found is used as an index
  // directly.
  return ParamRows()[RowOfField(ParamRows(), field)].caption;
}

int Sign(int value) {
  return (value > 0) - (value < 0);
}

// The span point a block's sensor direction and size are judged by: the
// one a span calibration sets, or for a zero the first span point that
// stands apart from the zero point (value, else value 2).
const Calibration& ReferenceSpan(const Calibration& calibration, const ParamBlock& before) {
  if (!IsZero(calibration)) return calibration;
  return before.AdcCalValue != before.AdcCalZero ? CalValue() : CalValue2();
}

// Which way the counts go from the zero point as gas is applied, by the
// block before the command: +1, -1, or 0 while no span point stands apart.
int SensorDirection(const Calibration& reference, const ParamBlock& before) {
  // Counts may also fall as gas is applied: a zero point at 800 and a span point at 500 give -1.
  // The other span point is asked only when this one coincides with the zero point.
  const int own = Sign(PointCounts(reference, before) - before.AdcCalZero);
  if (own != 0) return own;
  const Calibration& other =
      reference.commandRegister == kCalValueCommandRegister ? CalValue2() : CalValue();
  return Sign(PointCounts(other, before) - before.AdcCalZero);
}

std::string IsoDateText(std::chrono::year_month_day date) {
  // A date with a four-digit year takes ten characters and the terminator, and snprintf cuts the
  // text rather than write past the buffer.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return buffer;
}

}  // namespace

SteadinessCheck CheckSteadiness(std::span<const TrendPoint> points, SteadinessRule rule,
                                char decimalSeparator) {
  SteadinessCheck check;
  // Silence is settled before steadiness, as earlier points say nothing about a channel that has
  // stopped answering. The newest reading stays empty here, which also keeps SteadinessHold from
  // holding the step.
  if (points.empty() || !points.back().value) {
    check.passed = false;
    check.reason = check_texts::ChannelSilent();
    return check;
  }
  check.newest = points.back().value;
  check.steadiness = JudgeSteadiness(points, rule);
  if (!check.steadiness.steady) {
    check.passed = false;
    check.reason =
        check_texts::NotSteady(DescribeSteadiness(check.steadiness, rule, decimalSeparator));
  }
  return check;
}

CheckResult CheckZeroBeforeSpan(const Calibration& calibration, bool zeroDone, bool confirmed) {
  if (IsZero(calibration) || zeroDone || confirmed) return CheckResult::Pass();
  return CheckResult::Fail(check_texts::SpanBeforeZero());
}

std::optional<double> SpanConcentration(const Calibration& calibration, const ParamBlock& block) {
  switch (calibration.commandRegister) {
    case kCalValueCommandRegister:
      return block.CalConc;
    case kCalValue2CommandRegister:
      return block.CalConc2;
    default:
      return std::nullopt;
  }
}

CheckResult CheckCylinder(const Calibration& calibration, double gasConcentration,
                          const ParamBlock& block, char decimalSeparator) {
  const auto parameter = SpanConcentration(calibration, block);
  // No parameter means the calibration is not a span, so there is nothing to compare the cylinder
  // with.
  if (!parameter) return CheckResult::Pass();
  // The share is taken of the device's parameter, not of the cylinder: a parameter of 50 allows
  // 0.5 either way.
  const double allowed = std::abs(*parameter) * kCylinderMismatchPercent / 100.0;
  if (std::isfinite(gasConcentration) && WithinBand(gasConcentration, *parameter, allowed)) {
    return CheckResult::Pass();
  }
  const std::string_view field =
      calibration.commandRegister == kCalValueCommandRegister ? "CalConc" : "CalConc2";
  return CheckResult::Fail(check_texts::CylinderMismatch(CaptionOf(field), gasConcentration,
                                                         *parameter, decimalSeparator));
}

std::chrono::year_month_day LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  // The Windows call takes its two arguments in the opposite order to localtime_r.
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // std::tm counts years from 1900 and months from 0, so 124 and 0 stand for January 2024.
  return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                     std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                     std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

CheckResult CheckGasExpiry(std::optional<std::chrono::year_month_day> expires,
                           std::chrono::year_month_day today) {
  if (!expires || *expires >= today) return CheckResult::Pass();
  return CheckResult::Fail(check_texts::GasExpired(IsoDateText(*expires)));
}

CheckResult CheckPointMoved(const Calibration& calibration, const ParamBlock& before,
                            const ParamBlock& after) {
  const int point = PointCounts(calibration, after);
  // Any change passes, even by a single count; whether the new place makes sense is left to
  // CheckNewPoint.
  if (point != PointCounts(calibration, before)) return CheckResult::Pass();
  return CheckResult::Fail(check_texts::PointUnchanged(CaptionOf(calibration.pointField), point));
}

CheckResult CheckNewPoint(const Calibration& calibration, const ParamBlock& before,
                          const ParamBlock& after) {
  const Calibration& reference = ReferenceSpan(calibration, before);
  const int direction = SensorDirection(reference, before);
  if (IsZero(calibration) && direction == 0) return CheckResult::Pass();

  const int distanceBefore = std::abs(PointCounts(reference, before) - before.AdcCalZero);
  // With the old points 1000 counts apart the new ones need at least 250. With 40 apart the share
  // gives only 10, so the fixed minimum of 20 holds.
  const int minimum =
      std::max(kMinimumSpanCounts, static_cast<int>(std::ceil(kMinimumSpanShare * distanceBefore)));
  // Both points come from the block after the command. For a span this sets the new point against
  // the zero point, and for a zero it sets the span point left in place against the new zero, so
  // one subtraction serves both.
  const int span = PointCounts(reference, after);
  const int zero = after.AdcCalZero;
  const int distance = span - zero;
  const bool tooClose = std::abs(distance) < minimum;
  // A direction of 0 switches the side test off. With a direction of +1, a zero at 1000 and a span
  // at 600 are far enough apart but on the wrong side.
  const bool wrongSide = direction != 0 && Sign(distance) != direction;
  if (!tooClose && !wrongSide) return CheckResult::Pass();

  if (IsZero(calibration)) {
    // When the points are both too close and on the wrong side, closeness is the reason given.
    return CheckResult::Fail(tooClose ? check_texts::ZeroTooClose(zero, span, minimum)
                                      : check_texts::ZeroOnWrongSide(zero, span));
  }
  const std::string_view caption = CaptionOf(calibration.pointField);
  return CheckResult::Fail(tooClose ? check_texts::SpanTooClose(caption, span, zero, minimum)
                                    : check_texts::PointOnWrongSide(caption, span, zero));
}

double AsLeftTolerance(const Calibration& calibration, double gasConcentration,
                       double tolerancePercent, double steadinessBand) {
  // A percentage of zero gas would leave a tolerance of 0, so a zero uses the steadiness band
  // instead. A span with gas at 50 and 10 percent gets 5 either way.
  if (IsZero(calibration)) return steadinessBand;
  return std::abs(gasConcentration) * tolerancePercent / 100.0;
}

CheckResult CheckAsLeft(double asLeft, double gasConcentration, double tolerance,
                        char decimalSeparator) {
  if (std::isfinite(asLeft) && WithinBand(asLeft, gasConcentration, tolerance)) {
    return CheckResult::Pass();
  }
  return CheckResult::Fail(
      check_texts::AsLeftOutside(asLeft, gasConcentration, tolerance, decimalSeparator));
}

std::optional<double> Sensitivity(const Calibration& calibration, const ParamBlock& block) {
  const auto concentration = SpanConcentration(calibration, block);
  // A parameter of 0 would divide by zero below, and one that is not finite would give a
  // meaningless ratio.
  if (!concentration || *concentration == 0 || !std::isfinite(*concentration)) {
    return std::nullopt;
  }
  // Both parts are taken without sign, so a sensor whose counts fall with gas still gets a
  // positive figure: 1000 counts over a concentration of 50 make 20 per unit.
  return std::abs(PointCounts(calibration, block) - block.AdcCalZero) /
         std::abs(static_cast<double>(*concentration));
}

SensitivityGrade GradeSensitivity(double ratioToFirst) {
  // The tests run from the best grade down, so a ratio exactly on a boundary gets the better one:
  // 0.75 is good and 0.5 is fair.
  if (ratioToFirst >= kFairBelow) return SensitivityGrade::Good;
  if (ratioToFirst >= kReplaceBelow) return SensitivityGrade::Fair;
  return SensitivityGrade::Replace;
}

std::string_view GradeKey(SensitivityGrade grade) {
  switch (grade) {
    case SensitivityGrade::First:
      return "first";
    case SensitivityGrade::Good:
      return "good";
    case SensitivityGrade::Fair:
      return "fair";
    case SensitivityGrade::Replace:
      return "replace";
  }
  return "";
}

std::optional<SensitivityGrade> GradeFromKey(std::string_view key) {
  // Matching through GradeKey keeps the spellings in one place. A grade added to the enum must be
  // added to this list too, or its key cannot be read back. An unknown key gives nothing.
  for (const SensitivityGrade grade : {SensitivityGrade::First, SensitivityGrade::Good,
                                       SensitivityGrade::Fair, SensitivityGrade::Replace}) {
    if (GradeKey(grade) == key) return grade;
  }
  return std::nullopt;
}

SensitivityComparison CompareSensitivity(double sensitivity, std::optional<double> first,
                                         std::optional<double> previous) {
  SensitivityComparison comparison;
  // Only a positive earlier figure is divided by. Without a usable first the grade stays First,
  // even when there is a previous one; 12 against a first of 20 is 0.6, which grades as fair.
  if (first && *first > 0) comparison.vsFirst = sensitivity / *first;
  if (previous && *previous > 0) comparison.vsPrevious = sensitivity / *previous;
  if (comparison.vsFirst) comparison.grade = GradeSensitivity(*comparison.vsFirst);
  return comparison;
}

bool SteadinessHold::Judge(const SteadinessCheck& check, double band,
                           std::chrono::steady_clock::time_point now) {
  if (check.passed) {
    // Each steady judgement restarts the hold, so its time runs from the latest one.
    steadyAt_ = now;
    return true;
  }
  // A failed poll leaves newest empty and ends the benefit of the hold at once. With a band of 0.1
  // the reading may stand up to 0.15 off.
  const bool nearBand = check.newest && std::abs(check.steadiness.deviation) <= 1.5 * band;
  // Straying does not clear steadyAt_, so a reading that comes back near the band before the time
  // is up counts as steady again; a new procedure needs Reset to start without the old hold.
  return steadyAt_ && now - *steadyAt_ < kSteadyHold && nearBand;
}

CheckResult CheckSensitivityGrade(const std::optional<double>& vsFirst, std::string_view gradeKey,
                                  char decimalSeparator) {
  // The verdict rests on the stored key alone, and an empty or unknown key passes. The ratio only
  // feeds the text, with 0 shown when there is none.
  if (GradeFromKey(gradeKey) != SensitivityGrade::Replace) return CheckResult::Pass();
  return CheckResult::Fail(check_texts::SensorWornOut(vsFirst.value_or(0.0), decimalSeparator));
}

CheckResult CheckReadingFitsGas(const Calibration& calibration, double reading,
                                double gasConcentration, const ParamBlock& block,
                                char decimalSeparator) {
  if (!std::isfinite(reading)) {
    return CheckResult::Fail(check_texts::ReadingOffZero(reading, 0.0, decimalSeparator));
  }
  if (IsZero(calibration)) {
    // A span concentration of 50 lets the reading stand up to 12.5 from zero, on either side.
    const double far = kMinimumSpanShare * std::abs(static_cast<double>(block.CalConc));
    if (far == 0 || !std::isfinite(far) || std::abs(reading) <= far) return CheckResult::Pass();
    return CheckResult::Fail(check_texts::ReadingOffZero(reading, far, decimalSeparator));
  }
  // Gas given as 0 counts as nothing covered, which avoids the division and fails the check. For a
  // cylinder of 50 the limits of 0.25 and 1.75 accept readings from 12.5 to 87.5, and a reading of
  // the opposite sign gives a negative share and fails.
  const double covered = gasConcentration == 0 ? 0.0 : reading / gasConcentration;
  if (covered >= kMinimumSpanShare && covered <= 2.0 - kMinimumSpanShare) {
    return CheckResult::Pass();
  }
  return CheckResult::Fail(
      check_texts::ReadingOffGas(reading, gasConcentration, kMinimumSpanShare, decimalSeparator));
}

}  // namespace zorit
