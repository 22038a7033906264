// The judgement of a bump test's curve: response times of a first-order
// sensor, the share reached, the alarm, the recovery, gaps, and the
// depletion test of an oxygen channel that falls with its gas.

#include "bump_test/bump_analysis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorit {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// A first-order sensor polled once a second from gas applied: it covers
// 1 - 1/e of the way left every tau, toward baseline + (gas - baseline) *
// sensitivity; after removal it heads back to the baseline.
BumpCurve FirstOrder(double baseline, double gas, double tau, double sensitivity,
                     int exposureSeconds, std::optional<int> recoverySeconds = std::nullopt) {
  BumpCurve curve;
  curve.baseline = {baseline, 0.1};
  const double target = baseline + (gas - baseline) * sensitivity;
  double atRemoval = baseline;
  for (int s = 1; s <= exposureSeconds; ++s) {
    const double value = target + (baseline - target) * std::exp(-s / tau);
    curve.points.push_back({milliseconds{s * 1000}, value});
    atRemoval = value;
  }
  if (recoverySeconds) {
    curve.removedAt = milliseconds{exposureSeconds * 1000};
    for (int s = 1; s <= *recoverySeconds; ++s) {
      const double value = baseline + (atRemoval - baseline) * std::exp(-s / tau);
      curve.points.push_back({milliseconds{(exposureSeconds + s) * 1000}, value});
    }
  }
  return curve;
}

struct ResponseCase {
  const char* name;
  double baseline;
  double gas;
  double tau;
  friend void PrintTo(const ResponseCase& c, std::ostream* os) { *os << c.name; }
};

class FirstOrderResponse : public testing::TestWithParam<ResponseCase> {};

// The standards' figures for a first-order lag: t50 = tau ln 2, t90 = tau
// ln 10, whichever way the reading goes.
TEST_P(FirstOrderResponse, GivesT50AndT90OfItsTimeConstant) {
  const ResponseCase& c = GetParam();
  const BumpCurve curve = FirstOrder(c.baseline, c.gas, c.tau, 1.0, static_cast<int>(12 * c.tau));
  const BumpResult result = AnalyseBump({.gasConcentration = c.gas, .timeLimit = 600s}, curve, ',');
  ASSERT_TRUE(result.t50 && result.t90);
  EXPECT_NEAR(*result.t50, 0.693 * c.tau, 0.03 * 0.693 * c.tau);
  EXPECT_NEAR(*result.t90, 2.303 * c.tau, 0.03 * 2.303 * c.tau);
  EXPECT_NEAR(*result.finalRise, c.gas - c.baseline, 0.01 * std::abs(c.gas - c.baseline));
  EXPECT_EQ(result.falling, c.gas < c.baseline);
  EXPECT_TRUE(result.passed) << result.reason;
  EXPECT_TRUE(result.reached);
  EXPECT_FALSE(result.recovery) << "never removed: not measured";
  EXPECT_FALSE(result.alarm) << "no threshold: not measured";
}

INSTANTIATE_TEST_SUITE_P(Sensors, FirstOrderResponse,
                         testing::Values(ResponseCase{"Methane8s", 0.0, 2.5, 8.0},
                                         ResponseCase{"Methane20s", 0.1, 2.5, 20.0},
                                         ResponseCase{"OxygenDepletion6s", 20.9, 15.0, 6.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BumpAnalysis, ATiredSensorFailsTheShareRule) {
  const BumpCurve curve = FirstOrder(0.0, 2.5, 4.0, 0.5, 40);
  const BumpResult result = AnalyseBump({.gasConcentration = 2.5}, curve, ',');
  EXPECT_FALSE(result.reached);
  EXPECT_FALSE(result.passed);
  EXPECT_NEAR(*result.peak, 1.25, 0.01);
  EXPECT_FALSE(result.reachedAfter);
  EXPECT_EQ(result.reason,
            "показание не дошло до 80 % газа 2,50 за 60,0 с: 1,25 вместо 2,00 — датчик "
            "утомлён или газ не дошёл до него");
  // Its own response times are still measured, against its own plateau.
  ASSERT_TRUE(result.t90);
  EXPECT_NEAR(*result.t90, 2.303 * 4.0, 0.03 * 2.303 * 4.0);
}

// Channel 2 at 20.9 % in air, 15 % oxygen applied, the first lower alarm at
// 19.5: the reading falls, the peak is the smallest reading.
TEST(BumpAnalysis, OxygenDepletionTripsTheLowerThreshold) {
  const BumpCurve curve = FirstOrder(20.9, 15.0, 5.0, 1.0, 40, 60);
  const BumpResult result =
      AnalyseBump({.gasConcentration = 15.0, .alarmThreshold = 19.5}, curve, '.');
  EXPECT_TRUE(result.falling);
  EXPECT_TRUE(result.passed) << result.reason;
  EXPECT_NEAR(*result.peak, 15.0, 0.01);
  EXPECT_LT(*result.finalRise, 0.0);
  // 20.9 - 5.9 (1 - e^(-t/5)) <= 19.5 first at t = 2 s.
  EXPECT_EQ(result.alarm, 2.0);
  EXPECT_EQ(result.reachedAfter, 9.0);  // 20.9 - 0.8 * 5.9 = 16.18 first at 9 s
  ASSERT_TRUE(result.recovery);
  EXPECT_LE(*result.recovery, 60.0);
  EXPECT_GT(*result.recovery, 10.0);
}

struct ThresholdCase {
  const char* name;
  double threshold;
  std::chrono::milliseconds limit;
  bool passed;
  std::optional<double> alarm;
  const char* reason;
  friend void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.name; }
};

class AlarmThreshold : public testing::TestWithParam<ThresholdCase> {};

// A methane sensor of tau 8 s, baseline 0, gas 2.5: the reading crosses
// 2.0 at about 13 s and never 2.6.
TEST_P(AlarmThreshold, IsReachedInTimeOrSaidWhyNot) {
  const ThresholdCase& c = GetParam();
  const BumpCurve curve = FirstOrder(0.0, 2.5, 8.0, 1.0, 60);
  const BumpResult result = AnalyseBump(
      {.gasConcentration = 2.5, .alarmThreshold = c.threshold, .timeLimit = c.limit}, curve, ',');
  EXPECT_EQ(result.passed, c.passed) << result.reason;
  EXPECT_EQ(result.alarm, c.alarm);
  EXPECT_EQ(result.reason, c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, AlarmThreshold,
    testing::Values(ThresholdCase{"InTime", 1.0, 60s, true, 5.0, ""},
                    ThresholdCase{"Late", 2.1, 14s, false, 15.0,
                                  "порог тревоги «Верхний порог 1» 2,10 достигнут через 15,0 с, "
                                  "позже 14,0 с"},
                    ThresholdCase{"Never", 2.6, 60s, false, std::nullopt,
                                  "порог тревоги «Верхний порог 1» 2,60 не достигнут за 60,0 с"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BumpAnalysis, NoRecoveryWithinTheLimitFails) {
  BumpCurve curve = FirstOrder(0.0, 2.5, 4.0, 1.0, 30, 10);
  const BumpResult late = AnalyseBump({.gasConcentration = 2.5, .recoveryLimit = 10s}, curve, ',');
  EXPECT_FALSE(late.passed);
  EXPECT_FALSE(late.recovery) << "still off the baseline 10 s after removal";
  EXPECT_EQ(late.reason, "показание не вернулось к 0,00 ± 0,10 за 10,0 с после снятия газа");
  EXPECT_TRUE(late.reached);

  curve = FirstOrder(0.0, 2.5, 4.0, 1.0, 30, 30);
  const BumpResult back = AnalyseBump({.gasConcentration = 2.5, .recoveryLimit = 30s}, curve, ',');
  EXPECT_TRUE(back.passed) << back.reason;
  // 2.5 e^(-t/4) <= 0.1 first at t = 13 s.
  EXPECT_EQ(back.recovery, 13.0);
  EXPECT_NEAR(*back.peak, 2.5, 0.01) << "the peak is taken while the gas was on only";
}

TEST(BumpAnalysis, GapsAreNeitherReadingsNorInterpolatedAcross) {
  BumpCurve curve;
  curve.baseline = {0.0, 0.1};
  curve.points = {{1s, 0.5}, {2s, std::nullopt}, {3s, 2.0}, {4s, 2.4}, {5s, 2.4}, {6s, 2.4}};
  const BumpResult result = AnalyseBump({.gasConcentration = 2.5}, curve, ',');
  EXPECT_TRUE(result.passed) << result.reason;
  EXPECT_EQ(result.reachedAfter, 3.0);
  // 50 % of 2.4 is 1.2, crossed somewhere in the gap: the reading's own time.
  EXPECT_EQ(result.t50, 3.0);
  // 90 % of 2.4 is 2.16, between 3 s and 4 s, polls in a row.
  ASSERT_TRUE(result.t90);
  EXPECT_NEAR(*result.t90, 3.4, 1e-9);

  curve.points = {{1s, std::nullopt}, {2s, std::nullopt}};
  const BumpResult silent = AnalyseBump({.gasConcentration = 2.5}, curve, ',');
  EXPECT_FALSE(silent.passed);
  EXPECT_FALSE(silent.peak || silent.t50 || silent.t90 || silent.finalRise);
  EXPECT_EQ(silent.reason, "канал не отвечал во время подачи газа: показаний нет");
}

TEST(BumpAnalysis, ReachedLaterThanTheLimitFails) {
  const BumpCurve curve = FirstOrder(0.0, 2.5, 8.0, 1.0, 60);
  // 80 % of 2.5 first at 13 s.
  const BumpResult result = AnalyseBump({.gasConcentration = 2.5, .timeLimit = 12s}, curve, ',');
  EXPECT_FALSE(result.reached);
  EXPECT_EQ(result.reachedAfter, 13.0);
  EXPECT_FALSE(result.passed);
}

TEST(BumpAnalysis, ThresholdsBehindTheBaselineSayNothingOfTheGas) {
  EXPECT_TRUE(ThresholdFacesGas(2.0, 2.5, 1.2));
  EXPECT_FALSE(ThresholdFacesGas(1.0, 2.5, 1.2)) << "in alarm before any gas";
  EXPECT_TRUE(ThresholdFacesGas(19.5, 15.0, 20.9));
  EXPECT_FALSE(ThresholdFacesGas(22.0, 15.0, 20.9));
}

TEST(BumpAnalysis, APlateauIsAWholeWindowWithinOnePercentOfTheWay) {
  std::vector<BumpPoint> points;
  for (int s = 1; s <= 6; ++s) points.push_back({milliseconds{s * 1000}, 2.0 + 0.004 * s});
  EXPECT_TRUE(AtPlateau(points, 2.5, 0.0)) << "0.02 moved, 0.025 allowed";
  points.push_back({7s, 2.05});
  EXPECT_FALSE(AtPlateau(points, 2.5, 0.0));
  points = {{1s, 2.0}, {2s, 2.0}, {3s, std::nullopt}, {4s, 2.0}, {5s, 2.0}, {6s, 2.0}};
  EXPECT_FALSE(AtPlateau(points, 2.5, 0.0)) << "a gap inside the window";
  points = {{1s, 2.0}, {2s, 2.0}, {3s, 2.0}};
  EXPECT_FALSE(AtPlateau(points, 2.5, 0.0)) << "shorter than the window";
}

}  // namespace
}  // namespace zorit
