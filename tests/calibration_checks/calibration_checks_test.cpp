// The checks of a calibration step as tables: each case a situation a
// technician meets, whether the step may go on, and what the reason says.

#include "calibration_checks/calibration_checks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "calibration_checks/check_texts.h"
#include "calibration_checks/step_record.h"
#include "device/param_block.h"
#include "device/register_image.h"
#include "device/register_map.h"

namespace zorit {
namespace {

using namespace std::chrono_literals;
using std::chrono::year_month_day;
using Clock = std::chrono::system_clock;

// What a check said, for the tables below.
struct Verdict {
  bool passed;
  std::string reasonHas;  // a part of the reason; empty when passed
};

// A passed check must leave its reason empty. A failed one has to contain the quoted fragment
// only, so a table row can name the part that matters to it and leave the rest of the sentence
// free.
void ExpectVerdict(const CheckResult& result, const Verdict& verdict) {
  EXPECT_EQ(result.passed, verdict.passed) << result.reason;
  if (verdict.passed) {
    EXPECT_EQ(result.reason, "");
  } else {
    EXPECT_NE(result.reason.find(verdict.reasonHas), std::string::npos) << result.reason;
  }
}

// --- Steadiness before the point ------------------------------------------

// One poll a second for 20 s; value(second) or nothing for a failed poll.
std::vector<TrendPoint> Polls(std::optional<double> (*value)(int second)) {
  // Any fixed moment would do. As no real clock is read, the polls stand exactly one second apart
  // on every run.
  const Clock::time_point start = Clock::time_point{} + 1000000s;
  std::vector<TrendPoint> points;
  // Both ends are included, so there are 21 points, and a window of 15 s back from the last one
  // covers seconds 5 to 20.
  for (int s = 0; s <= 20; ++s) points.push_back({start + std::chrono::seconds(s), value(s)});
  return points;
}

struct SteadinessCase {
  const char* name;
  std::optional<double> (*value)(int second);
  Verdict verdict;
  // The reading of the last poll, or nothing when that poll failed, even if earlier ones were
  // answered.
  std::optional<double> newest;
  // googletest finds this by argument-dependent lookup and prints the case's name; without it a
  // failure would show the raw bytes of the struct.
  friend void PrintTo(const SteadinessCase& c, std::ostream* os) { *os << c.name; }
};

class SteadinessBeforeThePoint : public testing::TestWithParam<SteadinessCase> {};

TEST_P(SteadinessBeforeThePoint, PassesOnlyASteadyAnsweringChannel) {
  const SteadinessCase& c = GetParam();
  // The rule allows a band of 0.1 over 15 s. "Stable" swings between 2.50 and 2.55 and stays
  // inside it. "Drifting" goes from 1.25 at second 5 to 2.00 at second 20, which gives the +0.75
  // in its reason.
  const SteadinessCheck check = CheckSteadiness(Polls(c.value), SteadinessRule{0.1, 15s}, ',');
  ExpectVerdict(check, c.verdict);
  EXPECT_EQ(check.newest, c.newest);
}

// The name field becomes part of the test's name, so it has to be unique in its table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Checks, SteadinessBeforeThePoint,
    testing::Values(
        SteadinessCase{"Stable",
                       [](int s) -> std::optional<double> { return 2.5 + (s % 2) * 0.05; },
                       {true, ""},
                       2.5},
        SteadinessCase{"Drifting",
                       [](int s) -> std::optional<double> { return 1.0 + 0.05 * s; },
                       {false, "показание не установилось: меняется, отклонение +0,75 за 15 с"},
                       2.0},
        SteadinessCase{"GapInsideTheWindow",
                       [](int s) -> std::optional<double> {
                         // Second 12 lies inside the window from 5 to 20. One missing poll is
                         // enough to refuse, although all the other readings are equal and the
                         // newest one is there.
                         if (s == 12) return std::nullopt;
                         return 2.5;
                       },
                       {false, "показание не установилось: мало данных"},
                       2.5},
        SteadinessCase{"Silent",
                       [](int) -> std::optional<double> { return std::nullopt; },
                       {false, "канал не отвечает"},
                       std::nullopt},
        SteadinessCase{"FellSilentAtTheEnd",
                       [](int s) -> std::optional<double> {
                         // The window's other readings are steady, but a channel that is silent
                         // now counts as not answering, not as short of data.
                         if (s == 20) return std::nullopt;
                         return 2.5;
                       },
                       {false, "канал не отвечает"},
                       std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Before the command: order, cylinder, expiry ---------------------------

// The simulated detector's channel 1 as it leaves the works.
ParamBlock FactoryChannel1() {
  // Most tables below start from this block and change a field or two. Their numbers rest on its
  // distances, 1180 - 620 = 560 and 1610 - 620 = 990 counts, so a change here moves the limits
  // they expect.
  ParamBlock block;
  block.ChannelType = 1;
  block.CalConc = 2.5F;
  block.CalConc2 = 4.4F;
  block.Name = "CH4";
  block.AdcCalZero = 620;
  block.AdcCalValue = 1180;
  block.AdcCalValue2 = 1610;
  return block;
}

TEST(SpanBeforeZero, RefusedUnlessAZeroCameFirstOrTheTechnicianConfirmed) {
  struct Case {
    const Calibration& calibration;
    bool zeroDone;
    bool confirmed;
    Verdict verdict;
  };
  // Either a zero done before or the technician's confirmation is enough for both spans. The zero
  // itself passes with neither, as it is the step the others wait for.
  const Case cases[] = {
      {CalValue(), false, false, {false, "до калибровки нуля"}},
      {CalValue2(), false, false, {false, "сначала откалибруйте ноль"}},
      {CalValue(), true, false, {true, ""}},
      {CalValue2(), false, true, {true, ""}},
      {CalZero(), false, false, {true, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.calibration.name) + (c.zeroDone ? " after zero" : "") +
                 (c.confirmed ? " confirmed" : ""));
    ExpectVerdict(CheckZeroBeforeSpan(c.calibration, c.zeroDone, c.confirmed), c.verdict);
  }
}

TEST(Cylinder, MustMatchTheConcentrationTheDeviceCalibratesToWithinOnePercent) {
  struct Case {
    const Calibration& calibration;
    double cylinder;
    Verdict verdict;
  };
  // "Кал. конц." is 2.5 (1 % is 0.025), "Кал. конц. 2" 4.4.
  const Case cases[] = {
      {CalValue(), 2.5, {true, ""}},
      {CalValue(), 2.525, {true, ""}},
      {CalValue(), 2.475, {true, ""}},
      {CalValue(), 2.53, {false, "концентрация баллона 2,53 не совпадает с «Кал. конц.» 2,50"}},
      {CalValue(), 2.47, {false, "«Кал. конц.» 2,50 (допустимо расхождение до 1 %)"}},
      {CalValue2(), 2.5, {false, "не совпадает с «Кал. конц. 2» 4,40"}},
      {CalValue2(), 4.4, {true, ""}},
      {CalValue(), std::numeric_limits<double>::quiet_NaN(), {false, "не совпадает"}},
      {CalZero(), 0.0, {true, ""}},
      {CalZero(), 2.5, {true, ""}},
  };
  // The limits themselves pass: 2.475 and 2.525 are 0.025 away from 2.5, while 2.47 and 2.53 are
  // 0.03 away and are refused. A cylinder that is not a number must be refused too, though every
  // ordered comparison with it is false. For the zero the cylinder is not compared at all, so even
  // 2.5 passes.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.calibration.name) + " " + std::to_string(c.cylinder));
    ExpectVerdict(CheckCylinder(c.calibration, c.cylinder, FactoryChannel1(), ','), c.verdict);
  }
}

TEST(GasExpiry, ExpiredGasRefusedTheLabelDayStillGood) {
  // Today is handed in and not read from the clock, so the cases do not age.
  const year_month_day today{std::chrono::year{2026}, std::chrono::December, std::chrono::day{15}};
  ExpectVerdict(CheckGasExpiry(ParseIsoDate("2026-12-14"), today),
                {false, "срок годности газа истёк 2026-12-14"});
  ExpectVerdict(CheckGasExpiry(ParseIsoDate("2026-12-15"), today), {true, ""});
  ExpectVerdict(CheckGasExpiry(ParseIsoDate("2027-01-01"), today), {true, ""});
  // Without a date there is nothing to compare, and the check passes.
  ExpectVerdict(CheckGasExpiry(std::nullopt, today), {true, ""});
}

TEST(GasExpiry, OnlyARealDateInTheIsoFormReads) {
  EXPECT_EQ(ParseIsoDate("2028-02-29"),
            (year_month_day{std::chrono::year{2028}, std::chrono::February, std::chrono::day{29}}));
  // 2026 is no leap year, so its 29 February must not read, unlike that of 2028 above. The others
  // have a month 13, a one-digit day, another order or a character too many; the last one starts
  // with a full-width digit, which looks like a 2 but is not ASCII.
  for (const char* text :
       {"2026-02-29", "2026-13-01", "2026-12-1", "15.12.2026", "2026-12-15x", "", "２026-12-15"}) {
    EXPECT_FALSE(ParseIsoDate(text)) << text;
  }
}

// --- After the command: the new point -------------------------------------

struct PointCase {
  const char* name;
  // A function and not a calibration: the table is built during static initialisation, and the
  // calibration is fetched only when the test runs.
  const Calibration& (*calibration)();
  ParamBlock before;
  int pointAfter;  // the counts read back at the calibration's point
  Verdict verdict;
  friend void PrintTo(const PointCase& c, std::ostream* os) { *os << c.name; }
};

// A block whose three points all stand at the zero point: no direction yet.
ParamBlock Uncalibrated() {
  ParamBlock block = FactoryChannel1();
  // With every distance at 0, a quarter of it sets no limit, and a fixed minimum of 20 counts
  // takes over: 639 is 19 above the zero and is refused, 700 is accepted.
  block.AdcCalValue = block.AdcCalValue2 = block.AdcCalZero;
  return block;
}

// A sensor whose counts fall as gas is applied.
ParamBlock Falling() {
  ParamBlock block = FactoryChannel1();
  // The factory distances turned round: 3000 - 2440 = 560 and 3000 - 2010 = 990. The limits and
  // the sensitivity must come out the same as for a rising sensor.
  block.AdcCalZero = 3000;
  block.AdcCalValue = 2440;
  block.AdcCalValue2 = 2010;
  return block;
}

ParamBlock After(const PointCase& c) {
  ParamBlock after = c.before;
  // Only the point that belongs to the calibration's command changes, the default branch being the
  // second value. The rest of the block stays as it was, so the verdict depends on pointAfter
  // alone.
  switch (c.calibration().commandRegister) {
    case kCalZeroCommandRegister:
      after.AdcCalZero = static_cast<std::uint16_t>(c.pointAfter);
      break;
    case kCalValueCommandRegister:
      after.AdcCalValue = static_cast<std::uint16_t>(c.pointAfter);
      break;
    default:
      after.AdcCalValue2 = static_cast<std::uint16_t>(c.pointAfter);
  }
  return after;
}

class NewPoint : public testing::TestWithParam<PointCase> {};

TEST_P(NewPoint, LiesWhereAWorkingSensorPutsIt) {
  const PointCase& c = GetParam();
  // The old block gives the direction and the distance to expect. A span of 760 is 140 above the
  // zero and passes, 759 is 139 above and fails, and 300 lies on the wrong side. The second value
  // is measured by its own distance: a quarter of 990 is 247.5, shown as 248, and 860 is only 240
  // away. A new zero is judged from the value point instead: 1170 is 10 counts from 1180, and 2000
  // is past it.
  ExpectVerdict(CheckNewPoint(c.calibration(), c.before, After(c)), c.verdict);
}

// The factory channel: zero 620, value 1180 (560 counts above it), value 2 1610
// (990 above). Too close for value: under a quarter of 560, 140 counts.
INSTANTIATE_TEST_SUITE_P(
    Checks, NewPoint,
    testing::Values(
        PointCase{"SpanPlausible", CalValue, FactoryChannel1(), 1150, {true, ""}},
        PointCase{"SpanEqualToZero",
                  CalValue,
                  FactoryChannel1(),
                  620,
                  {false,
                   "недостаточный диапазон: «АЦП кал. знач.» 620 отстоит от нуля 620 "
                   "меньше чем на 140 отсчётов"}},
        PointCase{
            "SpanJustTooClose", CalValue, FactoryChannel1(), 759, {false, "меньше чем на 140"}},
        PointCase{"SpanJustFarEnough", CalValue, FactoryChannel1(), 760, {true, ""}},
        PointCase{"SpanReversed",
                  CalValue,
                  FactoryChannel1(),
                  300,
                  {false, "«АЦП кал. знач.» 300 по другую сторону от нуля 620"}},
        PointCase{"Span2Reversed",
                  CalValue2,
                  FactoryChannel1(),
                  100,
                  {false, "«АЦП кал. знач.2» 100 по другую сторону"}},
        PointCase{"Span2TooCloseByItsOwnDistance",
                  CalValue2,
                  FactoryChannel1(),
                  860,
                  {false, "меньше чем на 248"}},
        PointCase{"FallingSensorPlausible", CalValue, Falling(), 2500, {true, ""}},
        PointCase{"FallingSensorReversed",
                  CalValue,
                  Falling(),
                  3500,
                  {false, "по другую сторону от нуля 3000"}},
        PointCase{"FirstSpanOfAnUncalibratedChannel", CalValue, Uncalibrated(), 700, {true, ""}},
        PointCase{"FirstSpanWithinTheConvertersNoise",
                  CalValue,
                  Uncalibrated(),
                  639,
                  {false, "меньше чем на 20 отсчётов"}},
        PointCase{"ZeroPlausible", CalZero, FactoryChannel1(), 600, {true, ""}},
        PointCase{"ZeroTakenWithSpanGas",
                  CalZero,
                  FactoryChannel1(),
                  1170,
                  {false, "новый ноль 1170 отстоит от точки по значению 1180 меньше чем на 140"}},
        PointCase{"ZeroBeyondTheSpanPoint",
                  CalZero,
                  FactoryChannel1(),
                  2000,
                  {false, "новый ноль 2000 по другую сторону от точки по значению 1180"}},
        PointCase{"ZeroOfAnUncalibratedChannel", CalZero, Uncalibrated(), 900, {true, ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PointMoved, APointLeftWhereItWasMeansTheDeviceDidNotTakeTheCalibration) {
  // The block read back starts out equal to the one before, which is how a command without effect
  // looks.
  ParamBlock after = FactoryChannel1();
  ExpectVerdict(CheckPointMoved(CalValue(), FactoryChannel1(), after),
                {false, "точка калибровки не изменилась: «АЦП кал. знач.» по-прежнему 1180"});
  // One count is enough to pass as moved; whether the new place makes sense is left to
  // CheckNewPoint.
  after.AdcCalValue = 1181;
  ExpectVerdict(CheckPointMoved(CalValue(), FactoryChannel1(), after), {true, ""});
  // Each calibration is judged by its own point, so the moved value point does not help the zero.
  ExpectVerdict(CheckPointMoved(CalZero(), FactoryChannel1(), after),
                {false, "«АЦП кал. нуля» по-прежнему 620"});
}

// --- After the command: the reading once settled --------------------------

TEST(AsLeft, WithinTenPercentOfTheGasForASpanAndTheBandAtZero) {
  struct Case {
    const Calibration& calibration;
    double gas;
    double asLeft;
    Verdict verdict;
  };
  const Case cases[] = {
      {CalValue(), 2.5, 2.5, {true, ""}},
      {CalValue(), 2.5, 2.75, {true, ""}},
      {CalValue(), 2.5, static_cast<float>(2.25), {true, ""}},
      {CalValue(), 2.5, 2.76, {false, "показание после калибровки 2,76 вне допуска 2,50 ± 0,25"}},
      {CalValue(), 2.5, 2.2, {false, "вне допуска"}},
      {CalValue2(), 4.4, 4.0, {true, ""}},
      {CalValue2(), 4.4, 3.9, {false, "вне допуска 4,40 ± 0,44"}},
      {CalZero(), 0.0, 0.1, {true, ""}},
      {CalZero(), 0.0, -0.15, {false, "-0,15 вне допуска 0,00 ± 0,10"}},
      {CalValue(), 2.5, std::numeric_limits<double>::quiet_NaN(), {false, "вне допуска"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.calibration.name) + " " + std::to_string(c.asLeft));
    // For a span the tolerance is a share of the gas: 0.25 for 2.5 and 0.44 for 4.4, so 2.75 still
    // passes and 2.76 does not. A share of zero gas would be 0 and refuse every real reading, so
    // the zero takes the steadiness band of 0.1 instead, and -0.15 is outside it.
    const double tolerance =
        AsLeftTolerance(c.calibration, c.gas, kDefaultTolerancePercent, /*steadinessBand=*/0.1);
    ExpectVerdict(CheckAsLeft(c.asLeft, c.gas, tolerance, ','), c.verdict);
  }
}

TEST(AsLeft, ToleranceGivenInPercentOfTheGas) {
  EXPECT_DOUBLE_EQ(AsLeftTolerance(CalValue(), 20.9, 5.0, 0.1), 1.045);
  // The percentage plays no part at zero: the result is the band that was handed in.
  EXPECT_DOUBLE_EQ(AsLeftTolerance(CalZero(), 0.0, 5.0, 0.3), 0.3);
}

// --- Sensitivity ----------------------------------------------------------

TEST(Sensitivity, CountsPerUnitBetweenTheSpanAndTheZeroPoint) {
  // 560 counts over 2.5 give 224 a unit. The falling sensor must give the same positive number, as
  // the distance is taken without its sign.
  EXPECT_DOUBLE_EQ(*Sensitivity(CalValue(), FactoryChannel1()), 560 / 2.5);
  // 990 over 4.4 is 225. The block holds 4.4 as a float, which is not exactly 4.4, hence the small
  // allowance; 2.5 is exact in binary and needs none.
  EXPECT_NEAR(*Sensitivity(CalValue2(), FactoryChannel1()), 990 / 4.4, 1e-4);
  EXPECT_DOUBLE_EQ(*Sensitivity(CalValue(), Falling()), 560 / 2.5);
  // A zero point has no concentration to divide by, and a span with a concentration of 0 would
  // divide by zero; both give no value.
  EXPECT_FALSE(Sensitivity(CalZero(), FactoryChannel1()));
  ParamBlock noConcentration = FactoryChannel1();
  noConcentration.CalConc = 0;
  EXPECT_FALSE(Sensitivity(CalValue(), noConcentration));
}

TEST(Sensitivity, GradedAgainstTheFirstCalibration) {
  struct Case {
    double now;
    std::optional<double> first;
    std::optional<double> previous;
    SensitivityGrade grade;
    std::optional<double> vsFirst;
    std::optional<double> vsPrevious;
  };
  const Case cases[] = {
      {200, std::nullopt, std::nullopt, SensitivityGrade::First, std::nullopt, std::nullopt},
      {200, 200, 220, SensitivityGrade::Good, 1.0, 200.0 / 220},
      {150, 200, 160, SensitivityGrade::Good, 0.75, 150.0 / 160},
      {149, 200, 160, SensitivityGrade::Fair, 0.745, 149.0 / 160},
      {100, 200, 120, SensitivityGrade::Fair, 0.5, 100.0 / 120},
      {99, 200, 120, SensitivityGrade::Replace, 0.495, 99.0 / 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.now));
    // The grade follows the share of the first calibration: 150 of 200 is 0.75 and still Good, 100
    // of 200 is 0.5 and still Fair, 99 is Replace. The previous value is reported but does not
    // decide: 100 is 0.83 of 120 and still only Fair. Without a first calibration there is nothing
    // to grade against.
    const SensitivityComparison comparison = CompareSensitivity(c.now, c.first, c.previous);
    EXPECT_EQ(comparison.grade, c.grade);
    EXPECT_EQ(comparison.vsFirst, c.vsFirst);
    EXPECT_EQ(comparison.vsPrevious, c.vsPrevious);
  }
  EXPECT_EQ(check_texts::GradeName(SensitivityGrade::Replace), "Заменить датчик");
  EXPECT_EQ(check_texts::GradeName(SensitivityGrade::First), "первая калибровка");
  for (const SensitivityGrade grade : {SensitivityGrade::First, SensitivityGrade::Good,
                                       SensitivityGrade::Fair, SensitivityGrade::Replace}) {
    // A record stores the grade as its key, so every key has to read back as the grade it came
    // from.
    EXPECT_EQ(GradeFromKey(GradeKey(grade)), grade);
  }
}

// --- The record's parts from the block ------------------------------------

TEST(StepRecord, TakesTheChannelAndThePointsFromTheBlocks) {
  ParamBlock after = FactoryChannel1();
  after.AdcCalValue = 1020;  // 400 counts for 2.5: 160 a unit
  CalibrationRecord record;
  record.kind = "value";
  RecordBlockBefore(record, CalValue(), FactoryChannel1());
  // The first sensitivity comes before the previous one: 160 / 320 = 0.5 and 160 / 200 = 0.8. A
  // share of exactly 0.5 is the lower end of "fair".
  RecordBlockAfter(record, CalValue(), after, EarlierSensitivities{320.0, 200.0});
  EXPECT_EQ(record.channelName, "CH4");
  EXPECT_EQ(record.channelType, 1);
  EXPECT_EQ(record.parameterConcentration, 2.5);
  EXPECT_EQ(record.pointBefore, 1180);
  EXPECT_EQ(record.pointAfter, 1020);
  EXPECT_EQ(record.sensitivity, 160.0);
  EXPECT_EQ(record.sensitivityVsFirst, 0.5);
  EXPECT_EQ(record.sensitivityVsPrevious, 0.8);
  EXPECT_EQ(record.sensitivityGrade, "fair");

  CalibrationRecord zero;
  RecordBlockBefore(zero, CalZero(), FactoryChannel1());
  // The earlier sensitivities are handed in here too, but a zero has no sensitivity of its own, so
  // nothing is compared and the grade stays empty.
  RecordBlockAfter(zero, CalZero(), after, EarlierSensitivities{320.0, 200.0});
  EXPECT_FALSE(zero.parameterConcentration);
  EXPECT_EQ(zero.pointBefore, 620);
  EXPECT_FALSE(zero.sensitivity);
  EXPECT_EQ(zero.sensitivityGrade, "");
}

// Undoing a calibration writes the block read before it, and never a command.
TEST(BlockToRestore, IsTheBlockBeforeWithItsCommandRegistersZeroed) {
  ParamImage before = EncodeParamBlock(FactoryChannel1());
  // Two command registers are made non-zero, as if the block had been read with commands still in
  // it. Written back like that, it could start a calibration instead of undoing one.
  PutInt16Field(before, kCalValueCommandRegister, 0x0100);
  PutInt16Field(before, kCalZeroCommandRegister, 0x0100);
  const ParamImage restored = BlockToRestore(before);
  for (const unsigned reg :
       {kCalZeroCommandRegister, kCalValueCommandRegister, kCalValue2CommandRegister}) {
    EXPECT_EQ(GetInt16Field(restored, reg), 0) << reg;
  }
  // Comparing the whole image shows that nothing apart from the command registers was touched.
  EXPECT_EQ(restored, EncodeParamBlock(FactoryChannel1()));
}

// --- The reading against the gas --------------------------------------------

TEST(ReadingFitsGas, FarFromTheGasIsRefusedNearItPasses) {
  ParamBlock oxygen = FactoryChannel1();
  oxygen.CalConc = 20.9F;
  const ParamBlock methane = FactoryChannel1();  // "Кал. конц." 2.5
  struct Case {
    const char* name;
    const Calibration& calibration;
    // The table refers to the two local blocks and does not copy them, so they have to be declared
    // before it and live as long.
    const ParamBlock& block;
    double reading;
    double gas;
    bool passes;
  };
  const Case cases[] = {
      {"zero gas on methane", CalZero(), methane, 0.02, 0.0, true},
      {"air on the oxygen channel", CalZero(), oxygen, 20.9, 0.0, false},
      {"just within a quarter of the span", CalZero(), methane, 0.625, 0.0, true},
      {"beyond a quarter of the span", CalZero(), methane, 0.64, 0.0, false},
      {"span gas reached", CalValue(), methane, 2.41, 2.5, true},
      {"no span gas at the sensor", CalValue(), methane, 0.01, 2.5, false},
      {"a quarter of the way", CalValue(), methane, 0.625, 2.5, true},
      {"far beyond the cylinder", CalValue(), methane, 4.5, 2.5, false},
      {"no number at all", CalValue(), methane, std::nan(""), 2.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With zero gas the reading may be off by a quarter of the block's concentration: 0.625 for
    // 2.5, so 0.64 is refused. On the oxygen channel a quarter is 5.225, and air at 20.9 is far
    // outside. With span gas 0.625 of 2.5 is enough to pass, as the sensor has clearly met the
    // gas, while 0.01 and 4.5 are refused.
    const CheckResult check = CheckReadingFitsGas(c.calibration, c.reading, c.gas, c.block, ',');
    EXPECT_EQ(check.passed, c.passes) << check.reason;
    EXPECT_EQ(check.reason.empty(), c.passes);
  }
}

// --- One verdict ---------------------------------------------------------------

TEST(SessionVerdict, FollowsEveryStepAndAWornSensorIsNotFit) {
  // Sets just the two fields these cases differ in. A step that is not finished has an unknown
  // outcome, whatever its passed field says.
  const auto step = [](bool passed, bool finished) {
    CalibrationRecord record;
    record.passed = passed;
    record.finished = finished;
    return record;
  };
  struct Case {
    const char* name;
    std::vector<CalibrationRecord> steps;
    // The full name is needed: inside this unnamed namespace plain Verdict means the table struct
    // at the top.
    zorit::Verdict verdict;
    const char* text;
  };
  const Case cases[] = {
      {"nothing recorded", {}, zorit::Verdict::Nothing, "калибровка не выполнена"},
      {"zero and span passed",
       {step(true, true), step(true, true)},
       zorit::Verdict::Passed,
       "годен"},
      {"span failed", {step(true, true), step(false, true)}, zorit::Verdict::Failed, "не годен"},
      {"outcome unknown",
       {step(true, true), step(false, false)},
       zorit::Verdict::Unknown,
       kResultUnknown},
      {"failed beats unknown",
       {step(false, false), step(false, true)},
       zorit::Verdict::Failed,
       "не годен"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One failed step decides the session, even next to an unknown one; an unknown step in turn
    // keeps passed ones from making it fit. An empty session is a verdict of its own and not a
    // pass.
    EXPECT_EQ(SessionVerdict(c.steps), c.verdict);
    EXPECT_EQ(VerdictText(SessionVerdict(c.steps)), c.text);
  }

  // Each grade as the step's last check: only a worn sensor fails it.
  for (const SensitivityGrade grade : {SensitivityGrade::First, SensitivityGrade::Good,
                                       SensitivityGrade::Fair, SensitivityGrade::Replace}) {
    // The key decides and the share only feeds the text: 0.4 passes here under every key except
    // the one for Replace.
    const CheckResult check = CheckSensitivityGrade(0.4, GradeKey(grade), ',');
    EXPECT_EQ(check.passed, grade != SensitivityGrade::Replace) << GradeKey(grade);
  }
  EXPECT_EQ(CheckSensitivityGrade(0.46, "replace", ',').reason,
            "чувствительность датчика 46 % от первой калибровки, ниже 50 %: датчик нужно "
            "заменить");

  // A failed step keeps its numbers but no grade.
  CalibrationRecord failed;
  // The record starts as passed and graded, so the changes MarkFailed makes can be seen.
  failed.passed = true;
  failed.sensitivity = 150.0;
  failed.sensitivityGrade = "fair";
  MarkFailed(failed, "показание вне допуска");
  EXPECT_FALSE(failed.passed);
  EXPECT_EQ(failed.reason, "показание вне допуска");
  EXPECT_EQ(failed.sensitivityGrade, "");
  EXPECT_EQ(failed.sensitivity, 150.0);
}

// The command button follows the steadiness without flickering at the
// band's edge.
TEST(SteadinessHold, KeepsASteadyReadingSteadyForAWhileUnlessItStraysFar) {
  using std::chrono::milliseconds;
  // Judge is told the time, so the three-second hold can be tested to the millisecond without
  // waiting.
  const auto at = [](int ms) { return std::chrono::steady_clock::time_point(milliseconds(ms)); };
  const auto judged = [](bool steady, double deviation) {
    SteadinessCheck check;
    check.passed = steady;
    check.newest = 1.0;
    check.steadiness.deviation = deviation;
    return check;
  };
  SteadinessCheck silent = judged(false, 0.0);
  // Its deviation of 0 would be well inside the band; what ends the hold at once is the missing
  // reading.
  silent.newest.reset();
  struct Case {
    const char* name;
    SteadinessCheck then;
    int afterMs;
    bool steady;
  };
  const Case cases[] = {
      {"just outside the band, at once", judged(false, 0.12), 1000, true},
      {"half a band beyond it", judged(false, 0.15), 2999, true},
      {"further out", judged(false, 0.16), 1000, false},
      {"the hold over", judged(false, 0.12), 3000, false},
      {"the poll failed", silent, 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh hold, made steady at time 0 with a band of 0.1. After that a reading
    // judged unsteady still counts as steady up to 0.15, one and a half bands, and for less than
    // 3000 ms: 0.15 at 2999 ms is held, while 0.16 at 1000 ms and 0.12 at 3000 ms are not.
    SteadinessHold hold;
    EXPECT_TRUE(hold.Judge(judged(true, 0.05), 0.1, at(0)));
    EXPECT_EQ(hold.Judge(c.then, 0.1, at(c.afterMs)), c.steady);
  }
  SteadinessHold never;
  EXPECT_FALSE(never.Judge(judged(false, 0.12), 0.1, at(0))) << "never steady, nothing to hold";
  SteadinessHold reset;
  reset.Judge(judged(true, 0.05), 0.1, at(0));
  // At 500 ms with a deviation of 0.12 the hold would still be on, so the refusal below can come
  // only from Reset forgetting the steady reading.
  reset.Reset();
  EXPECT_FALSE(reset.Judge(judged(false, 0.12), 0.1, at(500)));
}

}  // namespace
}  // namespace zorit
