// Whether a reading has settled: a table of reading sequences, each judged by
// the rule and described as the trend window and the command line show it.

#include "device/steadiness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zorit {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// A fixed moment, so that no result depends on when the tests run.
const Clock::time_point kStart = Clock::time_point{} + 1000000s;

struct Reading {
  double second;
  std::optional<double> value;  // nothing: a failed poll
};

// Drift is the newest value minus the first one in the window. Deviation is the newest value minus
// the reading farthest from it, sign kept: a peak of 1.5 before a newest 1.0 gives a drift of 0
// and a deviation of -0.5.
struct SteadinessCase {
  const char* name;
  std::vector<Reading> readings;
  SteadinessRule rule;
  bool steady;
  bool enoughHistory;
  double drift;
  double deviation;
  // True when the newest poll failed. It comes last with a default so that cases with an answer
  // can leave it out.
  bool noReply = false;

  // The case's name, not its bytes, in test names and messages.
  friend void PrintTo(const SteadinessCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<TrendPoint> PointsOf(const std::vector<Reading>& readings) {
  std::vector<TrendPoint> points;
  for (const Reading& r : readings) {
    // Fractional seconds do not convert implicitly to the clock's ticks, hence the explicit cast.
    points.push_back({kStart + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(r.second)),
                      r.value});
  }
  return points;
}

// One poll a second from `from` to `to` seconds, the value a line through
// `first` rising by `slope` a second.
std::vector<Reading> Line(int from, int to, double first, double slope) {
  std::vector<Reading> readings;
  // Both ends are included, so 0 to 15 gives 16 readings that span exactly 15 seconds. Each value
  // is computed from the first one, so rounding errors do not add up along the line.
  for (int s = from; s <= to; ++s) readings.push_back({double(s), first + slope * (s - from)});
  return readings;
}

// Changes the reading at exactly this second; if there is none, the sequence comes back unchanged.
// Comparing doubles for equality works because Line produces whole seconds.
std::vector<Reading> With(std::vector<Reading> readings, double second,
                          std::optional<double> value) {
  for (Reading& r : readings) {
    if (r.second == second) r.value = value;
  }
  return readings;
}

// Appends without sorting, so the second sequence must start later than the first one ends.
std::vector<Reading> Then(std::vector<Reading> readings, const std::vector<Reading>& more) {
  readings.insert(readings.end(), more.begin(), more.end());
  return readings;
}

// The cases below rely on its window of 15 seconds and its band of 0.1.
const SteadinessRule kDefault{};

class SteadinessTable : public testing::TestWithParam<SteadinessCase> {};

TEST_P(SteadinessTable, JudgesTheWindowBeforeTheNewestReading) {
  const SteadinessCase& c = GetParam();
  const std::vector<TrendPoint> points = PointsOf(c.readings);
  const Steadiness judged = JudgeSteadiness(points, c.rule);
  EXPECT_EQ(judged.steady, c.steady);
  EXPECT_EQ(judged.enoughHistory, c.enoughHistory);
  // The slopes are decimal fractions that a double holds only approximately, hence the tolerance;
  // the sign still counts.
  EXPECT_NEAR(judged.drift, c.drift, 1e-9);
  EXPECT_NEAR(judged.deviation, c.deviation, 1e-9);
  EXPECT_EQ(judged.noReply, c.noReply);
}

// The window reaches back 15 seconds from the newest reading. A failed poll inside it cuts the
// history: with the gap at 12 and the newest reading at 20, only 13 to 20 count, a drift of 0.07.
// A failed poll at 4 lies before the window and is forgotten. When no reading falls on the
// window's start, the one before it must be good: 0.0 covers a start at 1.1, but a failed poll at
// 0.5 leaves a start at 1 uncovered. Singles 1.0 and 1.1 differ by slightly over 0.1 as doubles,
// yet count as inside.
INSTANTIATE_TEST_SUITE_P(
    Sequences, SteadinessTable,
    testing::Values(
        SteadinessCase{"Settled", Line(0, 20, 2.0, 0.0), kDefault, true, true, 0.0, 0.0},
        SteadinessCase{"SlowDriftInsideTheBand", Line(0, 15, 1.0, 0.005), kDefault, true, true,
                       0.075, 0.075},
        SteadinessCase{"Drifting", Line(0, 15, 1.0, 0.02), kDefault, false, true, 0.30, 0.30},
        SteadinessCase{"FallingDrift", Line(0, 15, 3.0, -0.01), kDefault, false, true, -0.15,
                       -0.15},
        SteadinessCase{"ShorterThanTheWindow", Line(0, 14, 1.0, 0.0), kDefault, false, false, 0.0,
                       0.0},
        SteadinessCase{"AGapInsideTheWindow", With(Line(0, 20, 1.0, 0.01), 12, std::nullopt),
                       kDefault, false, false, 0.07, 0.07},
        SteadinessCase{"TheNewestPollFailed", With(Line(0, 20, 1.0, 0.0), 20, std::nullopt),
                       kDefault, false, false, 0.0, 0.0, true},
        SteadinessCase{"AGapBeforeTheWindowIsForgotten",
                       With(Line(0, 20, 1.0, 0.0), 4, std::nullopt), kDefault, true, true, 0.0,
                       0.0},
        SteadinessCase{"AGapJustBeforeAnUncoveredStart",
                       Then({{0.0, 1.0}, {0.5, std::nullopt}}, Line(2, 16, 1.0, 0.0)), kDefault,
                       false, false, 0.0, 0.0},
        SteadinessCase{"AnOldPeakOutsideTheWindowIsForgotten",
                       Then({{0.0, 9.0}}, Line(1, 16, 1.0, 0.0)), kDefault, true, true, 0.0, 0.0},
        SteadinessCase{"APeakInsideTheWindow", With(Line(0, 15, 1.0, 0.0), 7, 1.5), kDefault, false,
                       true, 0.0, -0.5},
        SteadinessCase{"SinglesOnTheBandsUpperEdge",
                       Then({{0.0, double(1.0f)}}, Line(1, 15, double(1.1f), 0.0)), kDefault, true,
                       true, double(1.1f) - double(1.0f), double(1.1f) - double(1.0f)},
        SteadinessCase{"SinglesOnTheBandsLowerEdge",
                       Then({{0.0, double(1.1f)}}, Line(1, 15, double(1.0f), 0.0)), kDefault, true,
                       true, double(1.0f) - double(1.1f), double(1.0f) - double(1.1f)},
        SteadinessCase{"JustBeyondTheBandsEdge", Then({{0.0, 1.0}}, Line(1, 15, 1.1001, 0.0)),
                       kDefault, false, true, 0.1001, 0.1001},
        SteadinessCase{"IrregularPollsCoverTheWindow",
                       {{0.0, 1.0}, {3.7, 1.0}, {9.2, 1.02}, {16.1, 1.01}},
                       kDefault,
                       true,
                       true,
                       0.01,
                       0.01},
        SteadinessCase{"ANarrowBandAndAShortWindow",
                       Line(0, 2, 1.0, 0.02),
                       {0.01, 2s},
                       false,
                       true,
                       0.04,
                       0.04},
        SteadinessCase{
            "AWideBandAndAShortWindow", Line(0, 2, 1.0, 0.02), {0.05, 2s}, true, true, 0.04, 0.04},
        SteadinessCase{"SilentSinceTheStart",
                       {{0.0, std::nullopt}, {1.0, std::nullopt}},
                       kDefault,
                       false,
                       false,
                       0.0,
                       0.0,
                       true},
        SteadinessCase{"NoReadings", {}, kDefault, false, false, 0.0, 0.0}),
    [](const testing::TestParamInfo<SteadinessCase>& info) {
      // gtest allows only letters, digits and underscores in this name, which is why the cases are
      // named without spaces.
      return std::string(info.param.name);
    });

TEST(DescribeSteadiness, SaysSteadySilentOrGivesTheDeviationThatBrokeTheBand) {
  // The text gives the deviation, not the drift, with two decimals and an explicit sign. A value
  // that rounds to zero is shown as +0,00 even when it was -0.001.
  const SteadinessRule fifteen{};
  // A window that is not a whole number of seconds is shown with a fraction and the caller's
  // separator, here 2,5, while 15 seconds is shown without one.
  const SteadinessRule shortWindow{0.1, 2500ms};
  EXPECT_EQ(DescribeSteadiness({true, true, 0.02, 0.05}, fifteen, ','), "стабильно");
  EXPECT_EQ(DescribeSteadiness({false, true, 0.25, 0.25}, fifteen, ','),
            "меняется, отклонение +0,25 за 15 с");
  // A peak that came and went: no drift end to end, but it broke the band.
  EXPECT_EQ(DescribeSteadiness({false, true, 0.0, -0.5}, fifteen, ','),
            "меняется, отклонение -0,50 за 15 с");
  EXPECT_EQ(DescribeSteadiness({false, true, -1.256, -1.256}, fifteen, '.'),
            "меняется, отклонение -1.26 за 15 с");
  EXPECT_EQ(DescribeSteadiness({false, false, -0.001, -0.001}, shortWindow, ','),
            "мало данных, отклонение +0,00 за 2,5 с");
  // A missing reply takes precedence over too little history, and no figures are given, since
  // there is no newest value to measure from.
  EXPECT_EQ(DescribeSteadiness({false, false, 0.0, 0.0, true}, fifteen, ','), "нет ответа");
}

}  // namespace
}  // namespace zorit
