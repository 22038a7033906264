/*
 * Judges from a series of polls whether a reading has settled and words the verdict in Russian.
 * JudgeSteadiness compares the values in a window ending at the newest point with that point's
 * value through WithinBand, and DescribeSteadiness turns the resulting flags and drift into text.
 * No state is kept between calls, so both need the same rule: the text quotes its window.
 */
#include "device/steadiness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zorit {
namespace {

std::string WithSeparator(std::string text, char decimalSeparator) {
  std::replace(text.begin(), text.end(), '.', decimalSeparator);
  return text;
}

std::string SignedTwoDecimals(double value, char decimalSeparator) {
  // -0.004 would print as "-0.00"; zeroed first, it gives "+0.00".
  if (std::abs(value) < 0.005) value = 0.0;  // no "-0.00"
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%+.2f", value);
  return WithSeparator(buffer, decimalSeparator);
}

std::string Seconds(std::chrono::milliseconds window, char decimalSeparator) {
  char buffer[64];
  // 15000 ms gives "15", while 1500 ms gives "1.5" before the separator is swapped in.
  if (window.count() % 1000 == 0) {
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(window.count() / 1000));
  } else {
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(window.count()) / 1000.0);
  }
  return WithSeparator(buffer, decimalSeparator) + " с";
}

}  // namespace

// Readings come from singles: 1.1f lies 2.4e-8 above 1.1, enough to push a
// value shown as the band's edge outside it without this allowance.
constexpr double kSinglePrecisionAllowance = 1e-6;

bool WithinBand(double value, double reference, double band) {
  // The allowance grows with the larger magnitude, as a single's rounding error does, but never
  // drops below 1e-6 near zero.
  const double scale = std::max({1.0, std::abs(value), std::abs(reference)});
  return std::abs(value - reference) <= band + kSinglePrecisionAllowance * scale;
}

Steadiness JudgeSteadiness(std::span<const TrendPoint> points, SteadinessRule rule) {
  Steadiness result;
  if (points.empty() || !points.back().value) return result;
  const double newest = *points.back().value;
  const auto windowStart = points.back().time - rule.window;

  // With a non-negative window the newest point itself matches, so firstInside can be dereferenced
  // below.
  const auto firstInside = std::find_if(points.begin(), points.end(),
                                        [&](const TrendPoint& p) { return p.time >= windowStart; });
  // The window's start is covered by a point standing on it, or else by the
  // last point before it.
  const bool startCovered = firstInside->time == windowStart
                                ? firstInside->value.has_value()
                                : firstInside != points.begin() && std::prev(firstInside)->value;

  bool gapInside = false;
  bool allWithin = true;
  auto driftFrom = firstInside;
  for (auto p = firstInside; p != points.end(); ++p) {
    if (!p->value) {
      gapInside = true;
      // The last point was checked to hold a value, so a gap always has a successor and driftFrom
      // ends on a real value.
      driftFrom = std::next(p);
    } else if (!WithinBand(*p->value, newest, rule.band)) {
      allWithin = false;
    }
  }
  result.enoughHistory = startCovered && !gapInside;
  result.steady = result.enoughHistory && allWithin;
  result.drift = newest - *driftFrom->value;
  return result;
}

std::string DescribeSteadiness(const Steadiness& steadiness, SteadinessRule rule,
                               char decimalSeparator) {
  // Steady implies enoughHistory, so only the unsteady cases need telling apart below.
  if (steadiness.steady) return "стабильно";
  const std::string drift = "дрейф " + SignedTwoDecimals(steadiness.drift, decimalSeparator) +
                            " за " + Seconds(rule.window, decimalSeparator);
  return (steadiness.enoughHistory ? "меняется, " : "мало данных, ") + drift;
}

}  // namespace zorit
