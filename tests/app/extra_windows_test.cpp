// The two extra windows as windows: each opens where it was last left, both
// open together while the panel polls (on a real X server this run leaves
// pictures of them), and the window's own context menu reaches them, and the
// parameter files, whatever the state of the connection.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPixmap>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <ostream>

#include "app/exchange_log/exchange_log_window.h"
#include "app/trend/trend_chart.h"
#include "app/trend/trend_window.h"
#include "tests/app/extras_fixture.h"

namespace zorit::test {
namespace {

struct ExtraWindow {
  const char* name;
  Qt::Key shortcut;
  std::function<QWidget*(ui::ExtraWindows&)> window;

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
                                                       [](ui::ExtraWindows& extras) -> QWidget* {
                                                         return extras.Trend();
                                                       }},
                                           ExtraWindow{"ExchangeLog", Qt::Key_L,
                                                       [](ui::ExtraWindows& extras) -> QWidget* {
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
    auto* chart = trend->findChild<ui::TrendChart*>(QStringLiteral("TrendChart"));
    std::size_t points = 0;
    for (int channel = 0; channel < 2; ++channel) {
      for (const ui::TrendChart::Stretch& stretch : chart->Stretches(channel)) {
        points += stretch.size();
      }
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

// The window's own context menu offers the extra windows and the parameter
// files in every state of the connection: on the disabled tables while
// disconnected or searching, on whatever is not a table while connected.
enum class Connection { Connected, Disconnected, Searching };

struct MenuCase {
  const char* name;
  Connection state;
  const char* rightClickOn;

  friend void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }
};

class WindowMenuTest : public ExtrasTest, public ::testing::WithParamInterface<MenuCase> {
 protected:
  void Enter(Connection state) {
    if (state == Connection::Disconnected) {
      Click(QStringLiteral("SpeedButtonDisconnect"));
      ASSERT_EQ(LabelText(QStringLiteral("LabelConnStat")), QStringLiteral("Отключено"));
    } else if (state == Connection::Searching) {
      Slave().PullCable();
      ASSERT_TRUE(WaitUntil([this] {
        return Find<QTimer>(QStringLiteral("TimerPortSearch"))->isActive();
      })) << "the panel searches for the port";
    }
    ASSERT_EQ(Find(QStringLiteral("GroupBoxParam"))->isEnabled(), state == Connection::Connected);
  }

  // A right click in the middle of the named control, through the window as
  // the mouse gives it; the context menu that opens has the entry named
  // `choose` clicked, or is closed when there is none. The menu's entries.
  QStringList RightClickAndChoose(const QString& controlName, const QString& choose) {
    QWidget* control = Find(controlName);
    if (control == nullptr) {
      return {};
    }
    QStringList entries;
    QTimer picker;
    QObject::connect(&picker, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) {
        return;
      }
      picker.stop();
      QAction* chosen = nullptr;
      for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->isVisible()) {
          entries << action->text();
          chosen = action->text() == choose ? action : chosen;
        }
      }
      if (chosen != nullptr) {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
      } else {
        menu->close();
      }
    });
    picker.start(std::chrono::milliseconds{10});
    const QPoint at = control->mapTo(&Window(), control->rect().center());
    QTest::mousePress(Window().windowHandle(), Qt::RightButton, {}, at);
    QTest::mouseRelease(Window().windowHandle(), Qt::RightButton, {}, at);
    EXPECT_TRUE(WaitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_FALSE(picker.isActive()) << "no context menu opened";
    return entries;
  }
};

TEST_P(WindowMenuTest, OffersTheWindowsAndLoadingAFileInEveryState) {
  Click(QStringLiteral("ButtonRead"));
  const QStringList channel1 = GridValues(QStringLiteral("ValueListEditorParam"));
  const QString path = PathInTestFolder(QStringLiteral("CH4.json"));
  AnswerNextFileDialog(path);
  ChooseFromContextMenu(QStringLiteral("ValueListEditorParam"),
                        QStringLiteral("ActionSaveParams1"));
  Enter(GetParam().state);

  const QString control = QString::fromUtf8(GetParam().rightClickOn);
  AnswerNextFileDialog(path);
  const QStringList entries =
      RightClickAndChoose(control, QStringLiteral("Загрузить из файла в канал 2…"));
  EXPECT_EQ(entries, (QStringList{QStringLiteral("Тренд"), QStringLiteral("Журнал обмена"),
                                  QStringLiteral("Загрузить из файла в канал 1…"),
                                  QStringLiteral("Загрузить из файла в канал 2…"),
                                  QStringLiteral("Калибровка с проверкой…"),
                                  QStringLiteral("Проверка газом (бамп-тест)…"),
                                  QStringLiteral("Записи калибровок…")}));
  EXPECT_EQ(GridValues(QStringLiteral("ValueListEditorParam2")), channel1);

  RightClickAndChoose(control, QStringLiteral("Тренд"));
  ASSERT_NE(Extras().Trend(), nullptr);
  EXPECT_TRUE(Extras().Trend()->isVisible());
  RightClickAndChoose(control, QStringLiteral("Журнал обмена"));
  ASSERT_NE(Extras().LogWindow(), nullptr);
  EXPECT_TRUE(Extras().LogWindow()->isVisible());
  EXPECT_TRUE(errors_.Messages().isEmpty()) << errors_.Messages().join('\n').toStdString();
}

// A recording goes on through a disconnect and a lost line, and the
// connection label's tooltip says so: it can be stopped from whatever menu a
// right click opens, in every state.
TEST_P(WindowMenuTest, StopsARecordingInEveryState) {
  const QString path = PathInTestFolder(QStringLiteral("запись.csv"));
  AnswerNextFileDialog(path);
  ChooseFromContextMenu(QStringLiteral("ValueListEditorMeas"),
                        QStringLiteral("ActionStartRecording"));
  ASSERT_TRUE(Extras().Recording());
  Enter(GetParam().state);
  const auto tip = [this] { return Find<QLabel>(QStringLiteral("LabelConnStat"))->toolTip(); };
  ASSERT_TRUE(tip().contains(path)) << tip().toStdString();

  const QStringList entries = RightClickAndChoose(QString::fromUtf8(GetParam().rightClickOn),
                                                  QStringLiteral("Остановить запись"));
  EXPECT_TRUE(entries.contains(QStringLiteral("Остановить запись")))
      << entries.join(", ").toStdString();
  EXPECT_FALSE(Extras().Recording());
  EXPECT_FALSE(tip().contains(path)) << tip().toStdString();
  EXPECT_TRUE(errors_.Messages().isEmpty()) << errors_.Messages().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    States, WindowMenuTest,
    ::testing::Values(
        MenuCase{"DisconnectedOnAParameterTable", Connection::Disconnected, "ValueListEditorParam"},
        MenuCase{"DisconnectedOnAMeasurementTable", Connection::Disconnected,
                 "ValueListEditorMeas2"},
        MenuCase{"SearchingOnAParameterTable", Connection::Searching, "ValueListEditorParam2"},
        MenuCase{"ConnectedBesideThePortBox", Connection::Connected, "StaticText1"}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorit::test
