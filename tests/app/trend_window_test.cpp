// The trend window against the simulated device: opened by its shortcut and
// from the measurement tables' menu, it draws the polls the panel makes and
// no more, shows a failed poll as a gap, names each axis after the device,
// tells per channel whether the reading has settled, zooms and drags with
// the mouse, shows the values under it and saves the chart as an image.

#include "app/trend/trend_window.h"

#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include "app/trend/trend_chart.h"
#include "device/meas_block.h"
#include "tests/app/extras_fixture.h"

namespace zorit::test {
namespace {

const QString kPollButton = QStringLiteral("ButtonGetMeas");

class TrendTest : public ExtrasTest {
 protected:
  using Clock = std::chrono::system_clock;

  // Holds a channel's reading at value, every other field as the device had it.
  void SetConcentration(int channel, float value) {
    const auto lock = slave_->ModelLock();
    MeasBlock block = slave_->Model().Measurements(channel);
    block.Concentration = value;
    slave_->Model().SetMeasurements(channel, block);
  }

  ui::TrendChart* Chart() const {
    return Extras().Trend()->findChild<ui::TrendChart*>(QStringLiteral("TrendChart"));
  }

  // The stretches of line drawn for a channel: channel 1 on the left axis,
  // channel 2 on the right.
  std::vector<ui::TrendChart::Stretch> Stretches(int channel) const {
    return Chart()->Stretches(channel);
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
    for (const ui::TrendChart::Stretch& stretch : Stretches(channel)) {
      drawn += static_cast<int>(stretch.size());
    }
    return drawn;
  }

  // The chart redraws shortly after a poll, once for both channels.
  void WaitUntilDrawn(int channel1, int channel2) {
    EXPECT_TRUE(WaitUntil([&] { return DrawnPoints(0) == channel1 && DrawnPoints(1) == channel2; }))
        << DrawnPoints(0) << " and " << DrawnPoints(1) << " points drawn";
  }

  QString AxisTitle(int channel) const { return Chart()->AxisTitle(channel); }

  QString SteadinessText(int channel) const {
    auto* label =
        Extras().Trend()->findChild<QLabel*>(QStringLiteral("LabelSteadiness%1").arg(channel + 1));
    return label ? label->text() : QString();
  }

  // The time shown, in milliseconds since the epoch.
  qint64 ShownFrom() const { return Msecs(Chart()->Shown().from); }
  qint64 ShownTo() const { return Msecs(Chart()->Shown().to); }
  const ui::TrendChart::ValueRange& ValueAxis(int channel) const {
    return Chart()->Shown().values[channel];
  }
  static qint64 Msecs(Clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  }

  // Where a point of the plot lies on the chart: fractions from the plot's
  // left and top.
  QPoint InPlot(double right, double down) const {
    const QRectF plot = Chart()->PlotArea();
    return QPointF(plot.left() + right * plot.width(), plot.top() + down * plot.height()).toPoint();
  }
  // Where a drawn point of a channel lies on the chart.
  QPoint OnChart(int channel, const ui::TrendChart::DrawnPoint& point) const {
    return Chart()->PositionOf(point.time, point.value, channel).toPoint();
  }

  void Wheel(QPoint at, int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* viewport = Chart();
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
  }
  void Drag(QPoint from, QPoint to) {
    QWidget* viewport = Chart();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(viewport, (from + to) / 2);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
  }

  // Three polls drawn at a minute's span, channel 1 at 1.5 and channel 2 at
  // 20.25.
  void PollThreeTimes() {
    ShowOneMinute();
    SetConcentration(0, 1.5F);
    SetConcentration(1, 20.25F);
    for (int poll = 0; poll < 3; ++poll) {
      Click(kPollButton);
    }
    WaitUntilDrawn(3, 3);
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
  ASSERT_EQ(left[0].size(), 3U);
  ASSERT_EQ(right[0].size(), 3U);
  for (std::size_t point = 0; point < 3; ++point) {
    EXPECT_DOUBLE_EQ(left[0][point].value, 1.5);
    EXPECT_DOUBLE_EQ(right[0][point].value, 20.25);
  }
  EXPECT_LT(left[0][0].time, left[0][2].time);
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
  EXPECT_EQ(left[0].size(), 1U);
  EXPECT_EQ(left[1].size(), 2U);
  const QPoint lone = OnChart(0, left[0][0]);
  EXPECT_GT(PixelsOfColour(*Chart(), ui::ChannelColour(0), QRect(lone - QPoint(2, 2), QSize(5, 5))),
            0)
      << "a lone point shows, having no line";
  for (const auto& stretch : left) {
    for (const auto& point : stretch) {
      EXPECT_DOUBLE_EQ(point.value, 1.25);
    }
  }
  ASSERT_EQ(Stretches(1).size(), 1U);
  EXPECT_EQ(Stretches(1)[0].size(), 4U);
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
  EXPECT_EQ(right[0].size() + right[1].size(), 2U);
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
  const char* says = "";  // what the line says besides the channel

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
  EXPECT_TRUE(line.contains(QString::fromUtf8(c.says))) << line.toStdString();
  // Channel 2 polled along unchanged and unjudged by channel 1's readings.
  EXPECT_TRUE(SteadinessText(1).startsWith(QStringLiteral("Канал 2: ")));
}

INSTANTIATE_TEST_SUITE_P(
    Readings, SteadinessDisplayTest,
    ::testing::Values(SteadyCase{"Settled", {1.2F, 1.2F, 1.2F}, "0,1", true},
                      SteadyCase{"Drifting", {1.0F, 1.2F, 1.4F}, "0,1", false},
                      SteadyCase{"DriftingWithinAWiderBand", {1.0F, 1.2F, 1.4F}, "0,5", true},
                      SteadyCase{"GapInTheWindow", {1.2F, NAN, 1.2F, 1.2F}, "0,1", false},
                      SteadyCase{"SilentChannel", {NAN, NAN}, "0,1", false, "Канал 1: нет ответа"},
                      SteadyCase{"FallenSilent", {1.2F, 1.2F, NAN}, "0,1", false, "нет ответа"}),
    [](const ::testing::TestParamInfo<SteadyCase>& info) { return std::string(info.param.name); });

TEST_F(TrendTest, DriftingLineShowsTheDeviationThatBrokeTheBand) {
  OpenTrend();
  TypeSteadyTime(1);
  for (const float reading : {1.0F, 1.5F, 2.0F}) {
    SetConcentration(0, reading);
    Click(kPollButton);
  }
  const QString line = SteadinessText(0);
  EXPECT_TRUE(line.contains(QStringLiteral("меняется, отклонение "))) << line.toStdString();
  // One second back from the newest poll reaches the first or second one.
  EXPECT_TRUE(line.contains(QStringLiteral("+0,50")) || line.contains(QStringLiteral("+1,00")))
      << line.toStdString();
}

TEST_F(TrendTest, AxisNumbersUseTheDecimalSeparatorOfTheUsersSettings) {
  OpenTrend();
  PollThreeTimes();
  // 1.5 and 20.25 within the least height of four bands: ticks of tenths
  // or hundredths, each reading as its value.
  for (int channel = 0; channel < 2; ++channel) {
    const auto ticks = Chart()->ValueAxisTicks(channel);
    ASSERT_GE(ticks.size(), 2U) << "channel " << channel + 1 << "'s axis is labelled";
    for (const auto& tick : ticks) {
      EXPECT_TRUE(tick.label.contains(QLatin1Char(','))) << tick.label.toStdString();
      EXPECT_NEAR(QString(tick.label).replace(',', '.').toDouble(), tick.position, 1e-9)
          << tick.label.toStdString();
    }
  }
}

TEST_F(TrendTest, ANewSessionFillsThePlotFromItsFirstPoll) {
  OpenTrend();
  ASSERT_EQ(Extras().Trend()->Span(), std::chrono::minutes(10));
  SetConcentration(0, 1.5F);
  for (int poll = 0; poll < 3; ++poll) {
    Click(kPollButton);
  }
  WaitUntilDrawn(3, 3);
  const auto left = Stretches(0);
  ASSERT_EQ(left.size(), 1U);
  EXPECT_EQ(Chart()->Shown().from, left[0][0].time) << "the time axis starts at the first poll";
  EXPECT_LE(ShownTo() - ShownFrom(), 60'000) << "not the whole ten minutes";
  EXPECT_GE(Chart()->Shown().to, left[0][2].time);
}

TEST_F(TrendTest, WheelZoomsAboutTheMouseAndDragMovesTheViewWhichThenHoldsStill) {
  OpenTrend();
  PollThreeTimes();
  const qint64 from = ShownFrom();
  const qint64 to = ShownTo();
  const double low = ValueAxis(0).low;
  const double high = ValueAxis(0).high;

  // A notch forward at the middle of the plot: less time, about the middle.
  Wheel(InPlot(0.5, 0.5), 1);
  EXPECT_NEAR(static_cast<double>(ShownTo() - ShownFrom()), 0.8 * static_cast<double>(to - from),
              2.0);
  EXPECT_NEAR(static_cast<double>(ShownFrom() + ShownTo()) / 2.0,
              static_cast<double>(from + to) / 2.0, 2.0);
  EXPECT_DOUBLE_EQ(ValueAxis(0).low, low) << "the plain wheel zooms time only";
  // A notch back restores the width.
  Wheel(InPlot(0.5, 0.5), -1);
  EXPECT_NEAR(static_cast<double>(ShownTo() - ShownFrom()), static_cast<double>(to - from), 2.0);

  // Ctrl and the wheel zoom the values of both axes instead.
  const double right = ValueAxis(1).high - ValueAxis(1).low;
  Wheel(InPlot(0.5, 0.5), 2, Qt::ControlModifier);
  EXPECT_NEAR(ValueAxis(0).high - ValueAxis(0).low, 0.64 * (high - low), 1e-9);
  EXPECT_NEAR(ValueAxis(1).high - ValueAxis(1).low, 0.64 * right, 1e-9);
  // The mouse stood at the middle, to the pixel.
  EXPECT_NEAR((ValueAxis(0).high + ValueAxis(0).low) / 2.0, (high + low) / 2.0,
              0.005 * (high - low));

  // Dragging to the right by a quarter of the plot shows earlier times;
  // dragging down shows higher values.
  const qint64 zoomedFrom = ShownFrom();
  const qint64 width = ShownTo() - ShownFrom();
  const double zoomedLow = ValueAxis(0).low;
  const double height = ValueAxis(0).high - ValueAxis(0).low;
  Drag(InPlot(0.25, 0.25), InPlot(0.5, 0.5));
  EXPECT_NEAR(static_cast<double>(ShownFrom()),
              static_cast<double>(zoomedFrom) - 0.25 * static_cast<double>(width),
              0.02 * static_cast<double>(width));
  EXPECT_EQ(ShownTo() - ShownFrom(), width);
  EXPECT_NEAR(ValueAxis(0).low, zoomedLow + 0.25 * height, 0.02 * height);

  // A poll now leaves the view where the mouse put it.
  const qint64 heldFrom = ShownFrom();
  const double heldLow = ValueAxis(0).low;
  Click(kPollButton);
  WaitUntilDrawn(4, 4);
  EXPECT_EQ(ShownFrom(), heldFrom);
  EXPECT_DOUBLE_EQ(ValueAxis(0).low, heldLow);
}

// Each way back to following the polls: the whole history again, from the
// first poll, with the value axes fitting the readings.
TEST_F(TrendTest, DoubleClickButtonAndShortcutResetTheView) {
  OpenTrend();
  PollThreeTimes();
  const qint64 from = ShownFrom();
  const qint64 to = ShownTo();
  const double low = ValueAxis(0).low;
  const std::vector<std::pair<const char*, std::function<void()>>> resets = {
      {"double click",
       [&] { QTest::mouseDClick(Chart(), Qt::LeftButton, Qt::NoModifier, InPlot(0.5, 0.5)); }},
      {"button",
       [&] {
         QTest::mouseClick(
             Extras().Trend()->findChild<QPushButton*>(QStringLiteral("ButtonTrendResetView")),
             Qt::LeftButton);
       }},
      {"Ctrl+0", [&] { QTest::keyClick(Extras().Trend(), Qt::Key_0, Qt::ControlModifier); }},
  };
  for (const auto& [name, reset] : resets) {
    Wheel(InPlot(0.3, 0.3), 3);
    Wheel(InPlot(0.3, 0.3), 1, Qt::ControlModifier);
    ASSERT_NE(ShownTo() - ShownFrom(), to - from) << name;
    reset();
    EXPECT_EQ(ShownFrom(), from) << name;
    EXPECT_EQ(ShownTo(), to) << name;
    EXPECT_DOUBLE_EQ(ValueAxis(0).low, low) << name;
  }
}

TEST_F(TrendTest, LineUnderTheChartGivesTheTimeAndBothValuesUnderTheMouse) {
  OpenTrend();
  PollThreeTimes();
  auto* cursor = Extras().Trend()->findChild<QLabel*>(QStringLiteral("LabelTrendCursor"));
  ASSERT_NE(cursor, nullptr);
  const ui::TrendChart::DrawnPoint second = Stretches(0).at(0).at(1);
  QTest::mouseMove(Chart(), OnChart(0, second));
  const QString text = cursor->text();
  // The line gives the time under the mouse, which lands within a pixel of
  // the point: near a second's edge either second is right.
  const qint64 pixel =
      (ShownTo() - ShownFrom()) / static_cast<qint64>(Chart()->PlotArea().width()) + 1;
  const auto secondOf = [](qint64 msecs) {
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("HH:mm:ss"));
  };
  const qint64 at = Msecs(second.time);
  EXPECT_TRUE(text.startsWith(secondOf(at - pixel)) || text.startsWith(secondOf(at + pixel)))
      << text.toStdString() << " at " << secondOf(at).toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Канал 1: 1,50"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Канал 2: 20,25"))) << text.toStdString();

  // Zoomed out about the right edge, the plot's left end lies long before
  // the first poll: no value to give there.
  Wheel(InPlot(0.99, 0.5), -5);
  QTest::mouseMove(Chart(), InPlot(0.02, 0.5));
  EXPECT_TRUE(cursor->text().contains(QStringLiteral("Канал 1: —")))
      << cursor->text().toStdString();
}

// The image carries what it shows: the time span, both channels and the
// device's tag, as a line above the chart and as the PNG's description.
TEST_F(TrendTest, SaveImageWritesThePngOfTheChartToTheFileChosen) {
  OpenTrend();
  PollThreeTimes();
  Extras().Trend()->SetDeviceTag(QStringLiteral("ГА-117"));
  const QString path = PathInTestFolder(QStringLiteral("trend.png"));
  AnswerNextFileDialog(path);
  QTest::mouseClick(
      Extras().Trend()->findChild<QPushButton*>(QStringLiteral("ButtonTrendSaveImage")),
      Qt::LeftButton);
  EXPECT_EQ(DialogCaptions().back(), QStringLiteral("Сохранить изображение тренда"));
  QImage image;
  ASSERT_TRUE(image.load(path, "PNG"));
  EXPECT_EQ(image.width(), Chart()->width());
  EXPECT_GT(image.height(), Chart()->height()) << "a caption line above the chart";
  const QString caption = image.text(QStringLiteral("Description"));
  const auto clock = [](qint64 msecs) {
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("HH:mm:ss"));
  };
  EXPECT_TRUE(caption.contains(clock(ShownFrom()))) << caption.toStdString();
  EXPECT_TRUE(caption.contains(clock(ShownTo()))) << caption.toStdString();
  EXPECT_TRUE(caption.contains(QStringLiteral("Канал 1"))) << caption.toStdString();
  EXPECT_TRUE(caption.contains(QStringLiteral("Канал 2"))) << caption.toStdString();
  EXPECT_TRUE(caption.contains(QStringLiteral("ГА-117"))) << caption.toStdString();
  EXPECT_GT(PixelsOfColour(*Chart(), ui::ChannelColour(1), Chart()->PlotArea().toRect()), 0)
      << "channel 2's line is drawn";
  EXPECT_TRUE(errors_.Messages().isEmpty());

  // A file that cannot be written is said so, and the window stays.
  AnswerNextFileDialog(PathInTestFolder(QStringLiteral("no-such-folder/trend.png")));
  QTest::mouseClick(
      Extras().Trend()->findChild<QPushButton*>(QStringLiteral("ButtonTrendSaveImage")),
      Qt::LeftButton);
  ASSERT_EQ(errors_.Messages().size(), 1);
  EXPECT_TRUE(errors_.Messages().front().contains(QStringLiteral("Не удалось сохранить")));
}

}  // namespace
}  // namespace zorit::test
