// The trend window against the simulated device: opened by its shortcut and
// from the measurement tables' menu, it draws the polls the panel makes and
// no more, shows a failed poll as a gap, names each axis after the device,
// and tells per channel whether the reading has settled.

#include "app/trend_window.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineSeries>
#include <QSpinBox>
#include <QTest>
#include <QValueAxis>
#include <cmath>
#include <ostream>
#include <vector>

#include "device/meas_block.h"
#include "tests/app/extras_fixture.h"

namespace zorit::test {
namespace {

const QString kPollButton = QStringLiteral("ButtonGetMeas");

class TrendTest : public ExtrasTest {
 protected:
  ui::TrendWindow* OpenTrend() {
    PressShortcut(Qt::Key_T);
    ui::TrendWindow* trend = Extras().Trend();
    EXPECT_NE(trend, nullptr);
    if (trend != nullptr) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(trend));
    }
    return trend;
  }

  // Holds a channel's reading at value, every other field as the device had it.
  void SetConcentration(int channel, float value) {
    const auto lock = slave_->ModelLock();
    MeasBlock block = slave_->Model().Measurements(channel);
    block.Concentration = value;
    slave_->Model().SetMeasurements(channel, block);
  }

  // The stretches of line drawn for a channel: channel 1 on the left axis,
  // channel 2 on the right.
  std::vector<QLineSeries*> Stretches(int channel) const {
    std::vector<QLineSeries*> stretches;
    auto* view = Extras().Trend()->findChild<QChartView*>(QStringLiteral("TrendChartView"));
    for (QAbstractSeries* series : view->chart()->series()) {
      for (QAbstractAxis* axis : series->attachedAxes()) {
        const Qt::Alignment side = channel == 0 ? Qt::AlignLeft : Qt::AlignRight;
        if (axis->orientation() == Qt::Vertical && axis->alignment() == side) {
          stretches.push_back(static_cast<QLineSeries*>(series));
        }
      }
    }
    return stretches;
  }

  // At a minute's span every poll is drawn as its own point; longer spans
  // draw only the extremes of each slice of the span.
  void ShowOneMinute() {
    auto* span = Extras().Trend()->findChild<QComboBox*>(QStringLiteral("ComboBoxTrendSpan"));
    ASSERT_NE(span, nullptr);
    span->setCurrentIndex(0);
    ASSERT_EQ(Extras().Trend()->Span(), std::chrono::minutes(1));
  }

  int DrawnPoints(int channel) const {
    int drawn = 0;
    for (QLineSeries* stretch : Stretches(channel)) {
      drawn += stretch->count();
    }
    return drawn;
  }

  // The chart redraws shortly after a poll, once for both channels.
  void WaitUntilDrawn(int channel1, int channel2) {
    EXPECT_TRUE(WaitUntil([&] { return DrawnPoints(0) == channel1 && DrawnPoints(1) == channel2; }))
        << DrawnPoints(0) << " and " << DrawnPoints(1) << " points drawn";
  }

  QString AxisTitle(int channel) const {
    auto* view = Extras().Trend()->findChild<QChartView*>(QStringLiteral("TrendChartView"));
    const Qt::Alignment side = channel == 0 ? Qt::AlignLeft : Qt::AlignRight;
    for (QAbstractAxis* axis : view->chart()->axes(Qt::Vertical)) {
      if (axis->alignment() == side) {
        return axis->titleText();
      }
    }
    return {};
  }

  QString SteadinessText(int channel) const {
    auto* label =
        Extras().Trend()->findChild<QLabel*>(QStringLiteral("LabelSteadiness%1").arg(channel + 1));
    return label ? label->text() : QString();
  }

  // Types the judging time in seconds, as the technician does.
  void TypeSteadyTime(int seconds) {
    auto* box = Extras().Trend()->findChild<QSpinBox*>(QStringLiteral("SpinBoxSteadyTime"));
    ASSERT_NE(box, nullptr);
    box->selectAll();
    QTest::keyClicks(box, QString::number(seconds));
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(box->value(), seconds);
  }

  void TypeBand(const QString& band) {
    auto* box = Extras().Trend()->findChild<QDoubleSpinBox*>(QStringLiteral("SpinBoxSteadyBand"));
    ASSERT_NE(box, nullptr);
    box->selectAll();
    QTest::keyClicks(box, band);
    QTest::keyClick(box, Qt::Key_Return);
  }
};

TEST_F(TrendTest, ShortcutOpensTheTrendAtTenMinutesAndItDrawsOnlyThePollsMade) {
  ui::TrendWindow* trend = OpenTrend();
  ASSERT_NE(trend, nullptr);
  EXPECT_EQ(trend->windowTitle(), QStringLiteral("Тренд"));
  EXPECT_EQ(trend->Span(), std::chrono::minutes(10));
  auto* span = trend->findChild<QComboBox*>(QStringLiteral("ComboBoxTrendSpan"));
  ASSERT_NE(span, nullptr);
  QStringList spans;
  for (int index = 0; index < span->count(); ++index) {
    spans << span->itemText(index);
  }
  EXPECT_EQ(spans, (QStringList{"1 мин", "10 мин", "60 мин"}));
  EXPECT_TRUE(Requests().empty()) << "opening the trend asks the device nothing";
  ShowOneMinute();

  SetConcentration(0, 1.5F);
  SetConcentration(1, 20.25F);
  for (int poll = 0; poll < 3; ++poll) {
    Click(kPollButton);
  }
  EXPECT_EQ(Requests().size(), 6U) << "the trend makes no exchanges of its own";
  WaitUntilDrawn(3, 3);
  const auto left = Stretches(0);
  const auto right = Stretches(1);
  ASSERT_EQ(left.size(), 1U);
  ASSERT_EQ(right.size(), 1U);
  ASSERT_EQ(left[0]->count(), 3);
  ASSERT_EQ(right[0]->count(), 3);
  for (int point = 0; point < 3; ++point) {
    EXPECT_DOUBLE_EQ(left[0]->at(point).y(), 1.5);
    EXPECT_DOUBLE_EQ(right[0]->at(point).y(), 20.25);
  }
  EXPECT_LT(left[0]->at(0).x(), left[0]->at(2).x());
}

TEST_F(TrendTest, MeasurementTablesMenuOpensTheSameWindow) {
  ChooseFromContextMenu(QStringLiteral("ValueListEditorMeas2"), QStringLiteral("ActionTrend"));
  ui::TrendWindow* first = Extras().Trend();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  first->close();
  ChooseFromContextMenu(QStringLiteral("ValueListEditorMeas"), QStringLiteral("ActionTrend"));
  EXPECT_EQ(Extras().Trend(), first) << "the window is created once and shown again";
  EXPECT_TRUE(first->isVisible());
}

TEST_F(TrendTest, FailedPollIsAGapNeverAZero) {
  OpenTrend();
  ShowOneMinute();
  SetConcentration(0, 1.25F);
  Click(kPollButton);
  slave_->SetFault(sim::Fault::Silent, 1);
  Click(kPollButton);
  slave_->SetFault(sim::Fault::None);
  Click(kPollButton);
  Click(kPollButton);
  WaitUntilDrawn(3, 4);

  const auto left = Stretches(0);
  ASSERT_EQ(left.size(), 2U)
      << "the failed poll ends one stretch and the next good one starts another";
  EXPECT_EQ(left[0]->count(), 1);
  EXPECT_EQ(left[1]->count(), 2);
  EXPECT_TRUE(left[0]->pointsVisible()) << "a lone point shows, having no line";
  for (QLineSeries* stretch : left) {
    for (const QPointF& point : stretch->points()) {
      EXPECT_DOUBLE_EQ(point.y(), 1.25);
    }
  }
  ASSERT_EQ(Stretches(1).size(), 1U);
  EXPECT_EQ(Stretches(1)[0]->count(), 4);
}

TEST_F(TrendTest, PollsMadeWhileTheWindowWasClosedAreDrawnWhenItOpens) {
  SetConcentration(1, 3.0F);
  Click(kPollButton);
  slave_->SetFault(sim::Fault::BadCrc, 2);
  Click(kPollButton);
  slave_->SetFault(sim::Fault::None);
  Click(kPollButton);
  OpenTrend();
  ShowOneMinute();
  WaitUntilDrawn(3, 2);
  const auto right = Stretches(1);
  ASSERT_EQ(right.size(), 2U);
  EXPECT_EQ(right[0]->count() + right[1]->count(), 2);
}

TEST_F(TrendTest, AxesAndSteadinessLinesTakeTheDeviceNamesOnceRead) {
  OpenTrend();
  EXPECT_EQ(AxisTitle(0), QStringLiteral("Канал 1"));
  EXPECT_EQ(AxisTitle(1), QStringLiteral("Канал 2"));
  Click(QStringLiteral("ButtonRead"));
  Click(QStringLiteral("Button3"));
  ASSERT_EQ(LabelText(QStringLiteral("LabelModbusStat")), QStringLiteral("OK"));
  EXPECT_EQ(AxisTitle(0), GridValue(QStringLiteral("ValueListEditorParam"), 11));
  EXPECT_EQ(AxisTitle(1), GridValue(QStringLiteral("ValueListEditorParam2"), 11));
  EXPECT_EQ(AxisTitle(0), QStringLiteral("CH4"));
  EXPECT_EQ(AxisTitle(1), QStringLiteral("Окс"));
  EXPECT_TRUE(SteadinessText(0).startsWith(QStringLiteral("CH4")))
      << SteadinessText(0).toStdString();
}

// The readings of channel 1 poll by poll (nan: the poll fails), judged over
// one second with the band given; the polls take more than a second.
struct SteadyCase {
  const char* name;
  std::vector<float> readings;
  const char* band;  // as typed, with the comma of the Russian settings
  bool steady;

  friend void PrintTo(const SteadyCase& c, std::ostream* os) { *os << c.name; }
};

class SteadinessDisplayTest : public TrendTest, public ::testing::WithParamInterface<SteadyCase> {};

TEST_P(SteadinessDisplayTest, LineSaysSteadyOrChangingWithTheDrift) {
  const SteadyCase& c = GetParam();
  OpenTrend();
  TypeSteadyTime(1);
  TypeBand(QString::fromUtf8(c.band));
  for (const float reading : c.readings) {
    if (std::isnan(reading)) {
      slave_->SetFault(sim::Fault::Silent, 1);
    } else {
      slave_->SetFault(sim::Fault::None);
      SetConcentration(0, reading);
    }
    Click(kPollButton);
  }
  const QString line = SteadinessText(0);
  EXPECT_TRUE(line.startsWith(QStringLiteral("Канал 1: "))) << line.toStdString();
  if (c.steady) {
    EXPECT_TRUE(line.contains(QStringLiteral("стабильно"))) << line.toStdString();
  } else {
    EXPECT_FALSE(line.contains(QStringLiteral("стабильно"))) << line.toStdString();
  }
  // Channel 2 polled along unchanged and unjudged by channel 1's readings.
  EXPECT_TRUE(SteadinessText(1).startsWith(QStringLiteral("Канал 2: ")));
}

INSTANTIATE_TEST_SUITE_P(
    Readings, SteadinessDisplayTest,
    ::testing::Values(SteadyCase{"Settled", {1.2F, 1.2F, 1.2F}, "0,1", true},
                      SteadyCase{"Drifting", {1.0F, 1.2F, 1.4F}, "0,1", false},
                      SteadyCase{"DriftingWithinAWiderBand", {1.0F, 1.2F, 1.4F}, "0,5", true},
                      SteadyCase{"GapInTheWindow", {1.2F, NAN, 1.2F, 1.2F}, "0,1", false}),
    [](const ::testing::TestParamInfo<SteadyCase>& info) { return std::string(info.param.name); });

TEST_F(TrendTest, DriftingLineShowsTheDrift) {
  OpenTrend();
  TypeSteadyTime(1);
  for (const float reading : {1.0F, 1.5F, 2.0F}) {
    SetConcentration(0, reading);
    Click(kPollButton);
  }
  const QString line = SteadinessText(0);
  EXPECT_TRUE(line.contains(QStringLiteral("меняется"))) << line.toStdString();
  // One second back from the newest poll reaches the first or second one.
  EXPECT_TRUE(line.contains(QStringLiteral("0,5")) || line.contains(QStringLiteral("1,0")) ||
              line.contains(QStringLiteral("1,00")))
      << line.toStdString();
}

}  // namespace
}  // namespace zorit::test
