// The trend's chart on its own, fed a history directly: round tick values and
// time steps, zooming a thousand-fold about the mouse, and a paint of two
// hours of polls that draws per pixel column, not per poll.

#include "app/trend/trend_chart.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QTest>
#include <QWheelEvent>
#include <chrono>
#include <cmath>
#include <ostream>
#include <vector>

#include "app/trend/trend_history.h"
#include "tests/app/scoped_settings.h"

namespace zorit::test {
namespace {

using Clock = std::chrono::system_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

struct TickCase {
  const char* name;
  double low;
  double high;
  int most;
  double step;
  QStringList labels;  // in the Russian settings

  friend void PrintTo(const TickCase& c, std::ostream* os) { *os << c.name; }
};

class RoundTicksTest : public ::testing::TestWithParam<TickCase> {};

TEST_P(RoundTicksTest, TicksAreWholeRoundStepsInsideTheRange) {
  const TickCase& c = GetParam();
  const ScopedLocale russian(QLocale(QLocale::Russian, QLocale::Russia));
  const ui::ValueTicks ticks = ui::RoundTicks(c.low, c.high, c.most);
  EXPECT_DOUBLE_EQ(ticks.step, c.step);
  QStringList labels;
  for (const double value : ticks.values) {
    EXPECT_GE(value, c.low - 1e-9);
    EXPECT_LE(value, c.high + 1e-9);
    EXPECT_NEAR(value / ticks.step, std::round(value / ticks.step), 1e-9) << value;
    labels << ui::TickLabel(value, ticks.step);
  }
  EXPECT_LE(labels.size(), c.most);
  EXPECT_EQ(labels, c.labels);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, RoundTicksTest,
    ::testing::Values(
        TickCase{"FitFromOneToTwo", 1.0, 2.0, 6, 0.2, {"1,0", "1,2", "1,4", "1,6", "1,8", "2,0"}},
        TickCase{"HeldRangeWithoutRoundEnds", 1.17, 1.83, 5, 0.2, {"1,2", "1,4", "1,6", "1,8"}},
        TickCase{"AcrossZero", -3.3, 7.9, 6, 2.0, {"-2", "0", "2", "4", "6"}},
        TickCase{"FewTicksMakeTheStepGrow", 0.0, 1000.0, 5, 500.0, {"0", "500", "1000"}},
        TickCase{"Thousandths", 0.001, 0.0042, 5, 0.001, {"0,001", "0,002", "0,003", "0,004"}},
        TickCase{"HundredthsAroundAFlatReading",
                 20.05,
                 20.45,
                 5,
                 0.1,
                 {"20,1", "20,2", "20,3", "20,4"}}),
    [](const ::testing::TestParamInfo<TickCase>& info) { return std::string(info.param.name); });

TEST(TickLabelTest, TakesTheSeparatorOfTheUsersSettings) {
  {
    const ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(ui::TickLabel(1.2, 0.2), QStringLiteral("1.2"));
  }
  const ScopedLocale russian(QLocale(QLocale::Russian, QLocale::Russia));
  EXPECT_EQ(ui::TickLabel(1.2, 0.2), QStringLiteral("1,2"));
  EXPECT_EQ(ui::TickLabel(-1e-17, 0.5), QStringLiteral("0,0")) << "no minus zero";
}

TEST(TimeStepTest, PicksTheLeastRoundStepThatFits) {
  struct Case {
    milliseconds shown;
    int most;
    milliseconds step;
  };
  const std::vector<Case> cases = {
      {seconds(4), 7, seconds(1)},
      {seconds(10), 7, seconds(2)},
      {seconds(60), 7, seconds(10)},
      {seconds(90), 7, seconds(15)},
      {std::chrono::minutes(10), 7, std::chrono::minutes(2)},
      {std::chrono::minutes(60), 7, std::chrono::minutes(10)},
      {std::chrono::minutes(120), 7, std::chrono::minutes(30)},
      {std::chrono::minutes(120), 2, std::chrono::hours(1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::TimeStep(c.shown, c.most), c.step)
        << c.shown.count() << " ms in at most " << c.most << " ticks";
  }
}

// A chart shown on its own over a history of polls a second apart.
class TrendChartTest : public ::testing::Test {
 protected:
  // polls per channel, the newest now; every failEvery-th poll failed.
  void Fill(int polls, int failEvery = 0) {
    start_ = Clock::now() - seconds(polls);
    for (int poll = 0; poll < polls; ++poll) {
      const auto time = start_ + seconds(poll);
      for (int channel = 0; channel < 2; ++channel) {
        const bool failed = failEvery > 0 && poll % failEvery == failEvery - 1;
        history_.Add(channel,
                     {time, failed ? std::nullopt
                                   : std::optional<double>(10.0 * channel + std::sin(poll * 0.37) +
                                                           (poll % 7) * 0.1)});
      }
    }
  }

  void Show() {
    chart_.resize(800, 400);
    chart_.SetSpan(std::chrono::minutes(60));
    chart_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart_));
  }

  void Wheel(QPointF at, int notches) {
    QWheelEvent wheel(at, chart_.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart_, &wheel);
  }

  ui::TrendHistory history_;
  ui::TrendChart chart_{history_};
  Clock::time_point start_;
};

TEST_F(TrendChartTest, AThousandFoldZoomKeepsTheTimeUnderTheMouse) {
  Fill(3600);
  Show();
  const QRectF plot = chart_.PlotArea();
  const QPointF mouse(plot.left() + 0.3 * plot.width(), plot.center().y());
  const auto before = chart_.TimeAt(mouse);
  ASSERT_TRUE(before.has_value());
  const auto width = [this] { return chart_.Shown().to - chart_.Shown().from; };
  const auto wide = width();
  // 0.8 to the 31st is about a thousandth, one notch at a time.
  for (int notch = 0; notch < 31; ++notch) {
    Wheel(mouse, 1);
  }
  EXPECT_NEAR(
      std::chrono::duration<double>(wide).count() / std::chrono::duration<double>(width()).count(),
      1000.0, 15.0);
  EXPECT_EQ(chart_.PlotArea(), plot);
  ASSERT_TRUE(chart_.TimeAt(mouse).has_value());
  EXPECT_LE(std::chrono::abs(*chart_.TimeAt(mouse) - *before), milliseconds(1));
  // On to the least time shown, two seconds, and still about the mouse.
  Wheel(mouse, 10);
  EXPECT_EQ(width(), seconds(2));
  EXPECT_LE(std::chrono::abs(*chart_.TimeAt(mouse) - *before), milliseconds(1));
  EXPECT_TRUE(chart_.Held());
}

// Two hours of polls at one a second on both channels, some failed: a paint
// draws at most the lowest and highest reading per pixel column and stretch,
// not 14,400 points.
TEST_F(TrendChartTest, TwoHoursOfPollsDrawAFewPointsPerPixelColumn) {
  Fill(7200, 500);
  Show();
  // Out to two hours, the most the wheel shows, ending at the newest poll.
  const QRectF plot = chart_.PlotArea();
  for (int notch = 0; notch < 5; ++notch) {
    Wheel(QPointF(plot.right(), plot.center().y()), -1);
  }
  ASSERT_EQ(chart_.Shown().to - chart_.Shown().from, std::chrono::hours(2));
  chart_.grab();
  const int columns = static_cast<int>(plot.width());
  // Two points per column and channel, and a column shared by two stretches
  // at each of the 14 failed polls.
  const int bound = 2 * (2 * (columns + 2) + 2 * 15);
  EXPECT_LE(chart_.LastPaintSegments(), bound);
  EXPECT_GT(chart_.LastPaintSegments(), columns) << "the lines cross the plot";
  for (int channel = 0; channel < 2; ++channel) {
    EXPECT_EQ(chart_.Stretches(channel).size(), 15U) << "each failed poll is a gap";
  }
}

}  // namespace
}  // namespace zorit::test
