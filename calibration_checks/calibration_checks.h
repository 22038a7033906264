#pragma once
// The checks a calibration step passes before and after its command, shared
// by the panel's guide and `zorit calibrate --record`. Each check tells
// whether the step may go on and, when not, why, in the Russian the panel
// shows (the texts live in check_texts.cpp).
//
// Before the command: the gas is not expired, the cylinder matches the
// concentration the device calibrates to, a span follows a zero of the
// channel, and the reading is steady. After it: the new point lies where a
// working sensor puts it, and the reading settles within the tolerance.

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "device/param_block.h"
#include "device/steadiness.h"
#include "records/due_dates.h"  // ParseIsoDate
#include "session/calibrations.h"

namespace zorit {

struct CheckResult {
  bool passed = true;
  std::string reason;  // empty when passed

  static CheckResult Pass() { return {}; }
  static CheckResult Fail(std::string reason) { return {false, std::move(reason)}; }
};

// --- Before the command -------------------------------------------------

// The reading over the points (oldest first) by the trend's rule: passes
// when steady; fails when it drifts, when the history is too short or holds
// a gap, and when the newest poll failed (a silent channel).
struct SteadinessCheck : CheckResult {
  Steadiness steadiness;
  std::optional<double> newest;  // the newest reading, when its poll answered
};
SteadinessCheck CheckSteadiness(std::span<const TrendPoint> points, SteadinessRule rule,
                                char decimalSeparator);

// A reading steady at the edge of its band flickers in and out of it, and
// the command offered with it would too: once judged steady, the reading
// counts as steady for kSteadyHold after, unless it strays more than half a
// band beyond the band (or its poll fails).
inline constexpr std::chrono::seconds kSteadyHold{3};
class SteadinessHold {
 public:
  bool Judge(const SteadinessCheck& check, double band, std::chrono::steady_clock::time_point now);
  void Reset() { steadyAt_.reset(); }

 private:
  std::optional<std::chrono::steady_clock::time_point> steadyAt_;
};

// A span (value, value2) needs a zero of the channel before it in the same
// procedure, unless the technician confirmed going without one. A zero
// always passes.
CheckResult CheckZeroBeforeSpan(const Calibration& calibration, bool zeroDone, bool confirmed);

// How far the cylinder's concentration may stray from the parameter.
inline constexpr double kCylinderMismatchPercent = 1.0;

// The parameter a span calibrates to: "Кал. конц." for value, "Кал. конц. 2"
// for value2; nothing for zero.
std::optional<double> SpanConcentration(const Calibration& calibration, const ParamBlock& block);

// The cylinder against the parameter the device will use: fails when they
// differ by more than kCylinderMismatchPercent of the parameter. A zero
// always passes (zero gas has no parameter).
CheckResult CheckCylinder(const Calibration& calibration, double gasConcentration,
                          const ParamBlock& block, char decimalSeparator);

// Today in the machine's local time.
std::chrono::year_month_day LocalToday();
// Expired gas fails: a cylinder is good through the day its label names.
// No expiry given passes.
CheckResult CheckGasExpiry(std::optional<std::chrono::year_month_day> expires,
                           std::chrono::year_month_day today);

// --- After the command --------------------------------------------------

// The point must have moved: a device that answered the command but left
// its point where it was did not take the calibration.
CheckResult CheckPointMoved(const Calibration& calibration, const ParamBlock& before,
                            const ParamBlock& after);

// A span point closer to the zero point than this many ADC counts is no
// point: a few counts are the converter's noise, and a line through two
// points that close makes every reading beyond them guesswork.
inline constexpr int kMinimumSpanCounts = 20;
// Nor one whose distance from zero fell below this share of the distance
// the sensitivity before the command gives for the same gas: the gas did
// not reach the sensor, or the sensor is too weak to be calibrated.
inline constexpr double kMinimumSpanShare = 0.25;

// The new point as read back, against the block read before the command.
// A span point must lie on the same side of the zero point as the channel's
// span point did before, and far enough from it (see the constants above);
// a new zero is judged the same way against the span point it leaves in
// place, so a zero taken with span gas applied fails too. The side is
// unknown while every point of the block before sat at the zero point; then
// only kMinimumSpanCounts applies to a span, and a zero passes.
CheckResult CheckNewPoint(const Calibration& calibration, const ParamBlock& before,
                          const ParamBlock& after);

// The default as-left tolerance: ± this share of the gas applied for a span.
inline constexpr double kDefaultTolerancePercent = 10.0;

// ± around the gas applied the as-left reading may stray: percent of the
// gas for a span, the steadiness band at zero.
double AsLeftTolerance(const Calibration& calibration, double gasConcentration,
                       double tolerancePercent, double steadinessBand);

// The as-left reading against the gas applied and the tolerance above; an
// edge value counts as inside, to the precision of a single.
CheckResult CheckAsLeft(double asLeft, double gasConcentration, double tolerance,
                        char decimalSeparator);

// --- Sensitivity --------------------------------------------------------

// ADC counts per unit of concentration between the span point and the
// zero point of a block, by the span's parameter; nothing for zero, or when
// the parameter is 0.
std::optional<double> Sensitivity(const Calibration& calibration, const ParamBlock& block);

// Against the channel's first calibration: at or above kFairBelow of it the
// sensor is good, at or above kReplaceBelow fair, below that due for
// replacement (a sensor at about half its first sensitivity is worn out).
inline constexpr double kFairBelow = 0.75;
inline constexpr double kReplaceBelow = 0.5;

// First: the channel's first calibration with a sensitivity, which later
// ones are graded against; it has nothing to be graded by itself.
enum class SensitivityGrade { First, Good, Fair, Replace };

SensitivityGrade GradeSensitivity(double ratioToFirst);
// "first", "good", "fair", "replace": how a record keeps the grade.
std::string_view GradeKey(SensitivityGrade grade);
std::optional<SensitivityGrade> GradeFromKey(std::string_view key);

struct SensitivityComparison {
  std::optional<double> vsFirst;                     // this / first; nothing without a first
  std::optional<double> vsPrevious;                  // this / previous; nothing without one
  SensitivityGrade grade = SensitivityGrade::First;  // without a first to compare with
};
SensitivityComparison CompareSensitivity(double sensitivity, std::optional<double> first,
                                         std::optional<double> previous);

// A sensor graded for replacement is not fit for use, however well its
// calibration went: the step fails.
CheckResult CheckSensitivityGrade(const std::optional<double>& vsFirst, std::string_view gradeKey,
                                  char decimalSeparator);

// --- The reading against the gas, before the command ----------------------

// The reading must fit the gas the technician says is applied, or the
// command would calibrate to the wrong gas: with zero gas it must lie within
// kMinimumSpanShare of the channel's span concentration ("Кал. конц.") of
// zero (21 % on an oxygen channel is air, not zero gas); with span gas it
// must have covered at least kMinimumSpanShare of the way to the cylinder,
// and gone no further beyond it (0,01 with span gas applied means no gas
// reaches the sensor). The same share the new point is judged by. A zero on
// a channel whose span concentration is 0 passes: there is nothing to say
// how far is far.
CheckResult CheckReadingFitsGas(const Calibration& calibration, double reading,
                                double gasConcentration, const ParamBlock& block,
                                char decimalSeparator);

// --- A whole session -------------------------------------------------------

// What a guide session (or any set of steps) came to, as one verdict: fit
// when at least one step was recorded and every one passed; not fit when
// any failed; unknown while a step's outcome after its command is unknown.
enum class Verdict { Nothing, Passed, Failed, Unknown };

}  // namespace zorit
