#pragma once
// A bump test: between calibrations a technician puts gas of a known
// concentration on a channel's sensor for half a minute or so and proves
// that the reading answers it in time and trips the first alarm, then comes
// back once the gas is taken off. Nothing is written to the device; this is
// the judgement of the curve polled meanwhile.
//
// The gas may lie above the reading without it (methane, or oxygen-rich gas)
// or below it (a lean mixture on an oxygen channel, the depletion test): the
// reading then falls, and everything below is measured the other way up.

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorit {

inline constexpr double kDefaultBumpReachShare = 0.8;
inline constexpr std::chrono::milliseconds kDefaultBumpTimeLimit{60000};
inline constexpr std::chrono::milliseconds kDefaultBumpRecoveryLimit{120000};

struct BumpRule {
  double gasConcentration = 0.0;  // in the channel's reading units
  // The share of the way from the baseline to the gas the reading must cover.
  double reachShare = kDefaultBumpReachShare;
  // The first alarm the gas must trip: "Верхний порог 1" for gas above the
  // baseline, "Ниж. порог 1" for gas below it; nothing when not checked.
  std::optional<double> alarmThreshold = std::nullopt;
  std::chrono::milliseconds timeLimit = kDefaultBumpTimeLimit;          // from gas applied
  std::chrono::milliseconds recoveryLimit = kDefaultBumpRecoveryLimit;  // from gas removed
};

// The steady reading before the gas, and the band it was steady within: the
// reading is back once it is inside that band again.
struct BumpBaseline {
  double value = 0.0;
  double band = 0.1;
};

// One poll after the gas was applied; nothing: the poll failed.
struct BumpPoint {
  std::chrono::milliseconds since{0};  // since the gas was applied
  std::optional<double> value;
  bool operator==(const BumpPoint&) const = default;
};

struct BumpCurve {
  BumpBaseline baseline;
  std::vector<BumpPoint> points;                       // by time
  std::optional<std::chrono::milliseconds> removedAt;  // since applied; nothing: never removed
};

// Whether the gas lies below the baseline, so that the reading falls.
bool FallsWithGas(double gasConcentration, double baseline);

// Whether a threshold is one the gas can trip: it lies beyond the baseline
// on the gas's side. One behind it (a reading in alarm before the gas) says
// nothing about the gas and is not checked.
bool ThresholdFacesGas(double threshold, double gasConcentration, double baseline);

// How many of the last readings before removal are averaged into the
// reading at the end of exposure: one poll's noise does not set the t90.
inline constexpr int kBumpFinalReadings = 3;

// The exposure may end before the time limit once the reading stands at its
// plateau: over the last kBumpPlateauWindow, with no failed poll, it moved
// less than kBumpPlateauShare of the way from the baseline to the gas. Kept
// tight, since t50 and t90 are measured against the plateau: a first-order
// sensor stands within 1 % of its final reading here.
inline constexpr std::chrono::milliseconds kBumpPlateauWindow{5000};
inline constexpr double kBumpPlateauShare = 0.01;
bool AtPlateau(std::span<const BumpPoint> exposure, double gasConcentration, double baseline);

struct BumpResult {
  double baseline = 0.0;
  bool falling = false;
  // The farthest reading toward the gas while it was on: the largest for a
  // rising reading, the smallest for a falling one.
  std::optional<double> peak;
  // The reading at the end of exposure (the mean of the last
  // kBumpFinalReadings readings before removal) minus the baseline; negative
  // for a falling reading.
  std::optional<double> finalRise;
  // Seconds from gas applied to the reading first at 50 % and 90 % of the
  // final rise, interpolated between two polls in a row.
  std::optional<double> t50;
  std::optional<double> t90;
  // Seconds from gas applied to the first reading at or beyond the alarm
  // threshold; nothing when not checked or never reached.
  std::optional<double> alarm;
  // Seconds from gas applied to the first reading at reachShare of the way.
  std::optional<double> reachedAfter;
  // Seconds from gas removed to the first reading back within the
  // baseline's band; nothing when never removed or not back.
  std::optional<double> recovery;
  bool reached = false;  // within the time limit
  bool passed = false;
  std::string reason;  // every failure, Russian, "; " between; empty when passed
};

// The curve judged by the rule. Passes when the reading covered reachShare
// of the way to the gas within the time limit, tripped the alarm threshold
// (when one is checked) within it too, and, when the gas was removed, came
// back within the recovery limit. Numbers in the reasons use the separator.
BumpResult AnalyseBump(const BumpRule& rule, const BumpCurve& curve, char decimalSeparator);

}  // namespace zorit
