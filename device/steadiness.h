#pragma once
// Whether a channel's reading has settled enough to take a calibration point:
// gas-detector calibration asks for a reading that has stayed inside a small
// band for a while before the zero or the test gas is taken.

#include <chrono>
#include <optional>
#include <span>
#include <string>

namespace zorit {

// One poll of one channel.
struct TrendPoint {
  std::chrono::system_clock::time_point time;
  std::optional<double> value;  // nothing: the poll failed, a gap in the trend
};

struct SteadinessRule {
  double band = 0.1;  // ± in the reading's own units
  std::chrono::milliseconds window{15000};
};

struct Steadiness {
  bool steady = false;         // "стабильно"
  bool enoughHistory = false;  // the points cover the whole window with no gap
  double drift = 0.0;          // newest minus oldest value inside the window
};

// Points oldest first. Steady when the points reach back at least `window`
// before the newest one, none of those inside the window is a gap (nor the
// last point before it, which the window's start leans on), and every value
// inside the window lies within ±band of the newest value. The band's edge
// counts as inside, to the precision of a single-precision reading, so 1.1
// against 1.0 is within a band of 0.1. The drift is taken over the values
// inside the window that follow its last gap.
Steadiness JudgeSteadiness(std::span<const TrendPoint> points, SteadinessRule rule);

// Whether value lies within ±band of reference, the band's edge counting as
// inside to the precision of a single-precision reading.
bool WithinBand(double value, double reference, double band);

// "стабильно"; "меняется, дрейф +0,25 за 15 с"; or, while the history is
// still shorter than the window or holds a gap, "мало данных, дрейф +0,25 за
// 15 с". The drift shows with two decimals and the given separator.
std::string DescribeSteadiness(const Steadiness& steadiness, SteadinessRule rule,
                               char decimalSeparator);

}  // namespace zorit
