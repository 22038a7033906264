// The trend window of a build without Qt Charts: no chart, one line saying
// why, and per channel the latest reading (or "Error" for a failed poll) above
// the steadiness line, all from the polls the panel makes anyway.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "app/trend_window.h"
#include "device/meas_block.h"
#include "tests/app/extras_fixture.h"

namespace zorit::test {
namespace {

class TrendWithoutChartTest : public ExtrasTest {
 protected:
  QString TrendLabel(const QString& name) const {
    auto* label = Extras().Trend()->findChild<QLabel*>(name);
    EXPECT_NE(label, nullptr) << name.toStdString();
    return label != nullptr ? label->text() : QString();
  }

  void SetConcentration(int channel, float value) {
    const auto lock = slave_->ModelLock();
    MeasBlock block = slave_->Model().Measurements(channel);
    block.Concentration = value;
    slave_->Model().SetMeasurements(channel, block);
  }
};

TEST_F(TrendWithoutChartTest, SaysWhyThereIsNoChartAndShowsNothingThatNeedsIt) {
  ui::TrendWindow* trend = OpenTrend();
  ASSERT_NE(trend, nullptr);
  EXPECT_EQ(trend->findChild<QWidget*>(QStringLiteral("TrendChartView")), nullptr);
  EXPECT_EQ(TrendLabel(QStringLiteral("LabelTrendNoChart")),
            QStringLiteral("График не показан: программа собрана без Qt Charts."));
  auto* span = trend->findChild<QComboBox*>(QStringLiteral("ComboBoxTrendSpan"));
  ASSERT_NE(span, nullptr);
  EXPECT_FALSE(span->isVisible()) << "a span means nothing without the chart";
  // Zooming back and saving an image both need the chart.
  for (const char* button : {"ButtonTrendResetView", "ButtonTrendSaveImage"}) {
    EXPECT_EQ(trend->findChild<QPushButton*>(QString::fromLatin1(button)), nullptr) << button;
  }
  EXPECT_EQ(TrendLabel(QStringLiteral("LabelLatest1")), QStringLiteral("Канал 1: нет данных"));
  EXPECT_EQ(TrendLabel(QStringLiteral("LabelLatest2")), QStringLiteral("Канал 2: нет данных"));
}

// Readings in the separator of the Russian settings the pages run under.
TEST_F(TrendWithoutChartTest, LatestReadingFollowsEachPollAndAFailedPollShowsError) {
  ASSERT_NE(OpenTrend(), nullptr);
  SetConcentration(0, 1.5F);
  SetConcentration(1, 20.25F);
  Click(QStringLiteral("ButtonGetMeas"));
  const QRegularExpression time(QStringLiteral(R"( \(\d\d:\d\d:\d\d\)$)"));
  EXPECT_TRUE(WaitUntil([&] {
    return TrendLabel(QStringLiteral("LabelLatest1")).contains(QStringLiteral(": 1,50 ("));
  })) << TrendLabel(QStringLiteral("LabelLatest1")).toStdString();
  EXPECT_TRUE(TrendLabel(QStringLiteral("LabelLatest1")).contains(time));
  EXPECT_TRUE(WaitUntil([&] {
    return TrendLabel(QStringLiteral("LabelLatest2")).contains(QStringLiteral(": 20,25 ("));
  })) << TrendLabel(QStringLiteral("LabelLatest2")).toStdString();

  slave_->SetFault(sim::Fault::Silent, 2);
  Click(QStringLiteral("ButtonGetMeas"));
  slave_->SetFault(sim::Fault::None);
  EXPECT_TRUE(WaitUntil([&] {
    return TrendLabel(QStringLiteral("LabelLatest2")).contains(QStringLiteral(": Error ("));
  })) << TrendLabel(QStringLiteral("LabelLatest2")).toStdString();
  EXPECT_TRUE(TrendLabel(QStringLiteral("LabelLatest1")).contains(QStringLiteral(": 1,50 (")))
      << "the channel that answered keeps its reading";
}

}  // namespace
}  // namespace zorit::test
