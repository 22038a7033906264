// The two extra windows as windows: each opens where it was last left, and
// both open together while the panel polls (on a real X server this run
// leaves pictures of them).

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineSeries>
#include <QPixmap>
#include <QTableView>
#include <QTest>
#include <functional>
#include <ostream>

#include "app/exchange_log_window.h"
#include "app/trend_window.h"
#include "tests/app/extras_fixture.h"

namespace zorit::test {
namespace {

struct ExtraWindow {
  const char* name;
  Qt::Key shortcut;
  std::function<QWidget*(ui::PanelExtras&)> window;

  friend void PrintTo(const ExtraWindow& c, std::ostream* os) { *os << c.name; }
};

class WindowPlaceTest : public ExtrasTest, public ::testing::WithParamInterface<ExtraWindow> {
 protected:
  QWidget* Open() {
    PressShortcut(GetParam().shortcut);
    QWidget* window = GetParam().window(Extras());
    EXPECT_NE(window, nullptr);
    if (window != nullptr) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    return window;
  }
};

TEST_P(WindowPlaceTest, OpensWhereItWasLeftInTheNextSession) {
  QWidget* window = Open();
  ASSERT_NE(window, nullptr);
  const QRect placed(137, 94, 701, 433);
  window->setGeometry(placed);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->geometry() == placed; }));
  window->close();

  // A new session of the panel.
  window_.reset();
  window_ = std::make_unique<TForm1>();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  QWidget* again = Open();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->geometry(), placed);
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowPlaceTest,
                         ::testing::Values(ExtraWindow{"Trend", Qt::Key_T,
                                                       [](ui::PanelExtras& extras) -> QWidget* {
                                                         return extras.Trend();
                                                       }},
                                           ExtraWindow{"ExchangeLog", Qt::Key_L,
                                                       [](ui::PanelExtras& extras) -> QWidget* {
                                                         return extras.LogWindow();
                                                       }}),
                         [](const ::testing::TestParamInfo<ExtraWindow>& info) {
                           return std::string(info.param.name);
                         });

// Both windows open while polling runs, one channel failing for a while:
// the trend shows the gap and the log the failed exchanges. With
// ZORIT_EXTRAS_SNAPSHOT_DIR set, pictures of both windows go there.
TEST_F(ExtrasTest, BothWindowsFollowThePollingTogether) {
  Click(QStringLiteral("ButtonRead"));
  Click(QStringLiteral("Button3"));
  PressShortcut(Qt::Key_T);
  PressShortcut(Qt::Key_L);
  ui::TrendWindow* trend = Extras().Trend();
  ui::ExchangeLogWindow* log = Extras().LogWindow();
  ASSERT_NE(trend, nullptr);
  ASSERT_NE(log, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(trend));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(log));
  auto* span = trend->findChild<QComboBox*>(QStringLiteral("ComboBoxTrendSpan"));
  span->setCurrentIndex(0);  // one minute: the few polls fill the width

  Click(QStringLiteral("CheckBoxReadMeas"));
  const auto polls = [this] { return Extras().History().Points(1).Size(); };
  ASSERT_TRUE(WaitUntil([&] { return polls() >= 3; }, kWaitLimit * 2));
  slave_->SetFault(sim::Fault::Silent, 2);
  const std::size_t failedFrom = polls();
  ASSERT_TRUE(WaitUntil([&] { return polls() >= failedFrom + 2; }, kWaitLimit * 2));
  slave_->SetFault(sim::Fault::None);
  const std::size_t backFrom = polls();
  ASSERT_TRUE(WaitUntil([&] { return polls() >= backFrom + 3; }, kWaitLimit * 2));
  Click(QStringLiteral("CheckBoxReadMeas"));

  EXPECT_TRUE(trend->isVisible());
  EXPECT_TRUE(log->isVisible());
  auto* table = log->findChild<QTableView*>(QStringLiteral("ExchangeLogTable"));
  EXPECT_EQ(static_cast<std::size_t>(table->model()->rowCount()),
            2 + Extras().History().Points(0).Size() + Extras().History().Points(1).Size());

  // The chart has drawn every good reading: a minute's span draws them all.
  const auto goodReadings = [this] {
    std::size_t good = 0;
    for (int channel = 0; channel < 2; ++channel) {
      const auto& points = Extras().History().Points(channel);
      for (std::size_t index = 0; index < points.Size(); ++index) {
        good += points[index].value.has_value() ? 1 : 0;
      }
    }
    return good;
  };
  const auto drawn = [trend] {
    std::size_t points = 0;
    for (QAbstractSeries* series :
         trend->findChild<QChartView*>(QStringLiteral("TrendChartView"))->chart()->series()) {
      points += static_cast<std::size_t>(static_cast<QLineSeries*>(series)->count());
    }
    return points;
  };
  EXPECT_TRUE(WaitUntil([&] { return drawn() == goodReadings(); }));

  const QString folder = qEnvironmentVariable("ZORIT_EXTRAS_SNAPSHOT_DIR");
  if (!folder.isEmpty()) {
    for (QWidget* window : {static_cast<QWidget*>(trend), static_cast<QWidget*>(log)}) {
      const QPixmap picture = window->grab();
      ASSERT_FALSE(picture.isNull());
      const QString path = folder + '/' + window->objectName() + QStringLiteral(".png");
      EXPECT_TRUE(picture.save(path)) << path.toStdString();
    }
  }
}

}  // namespace
}  // namespace zorit::test
