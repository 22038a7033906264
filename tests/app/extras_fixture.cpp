#include "tests/app/extras_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/trend_window.h"

namespace zorit::test {

ui::ChosenFile ScriptedChooser::FileToWrite(QWidget*, const ui::FileRequest& request) {
  return Next(request);
}

QString ScriptedChooser::FileToRead(QWidget*, const ui::FileRequest& request) {
  return Next(request).path;
}

ui::ChosenFile ScriptedChooser::Next(const ui::FileRequest& request) {
  script_->captions << request.caption;
  script_->filters << request.filter;
  if (script_->answers.empty()) {
    return {};
  }
  ui::ChosenFile answer = script_->answers.front();
  script_->answers.pop_front();
  if (answer.filter.isEmpty()) {
    answer.filter = request.filter.section(QStringLiteral(";;"), 0, 0);
  }
  return answer;
}

void ExtrasTest::SetUp() {
  ASSERT_TRUE(folder_.isValid());
  script_ = std::make_shared<ScriptedChooser::Script>();
  PagesTest::SetUp();
  Extras().SetFileChooser(std::make_unique<ScriptedChooser>(script_));
}

ui::PanelExtras& ExtrasTest::Extras() const {
  auto* extras = Window().findChild<ui::PanelExtras*>();
  EXPECT_NE(extras, nullptr);
  return *extras;
}

QAction* ExtrasTest::Action(const QString& name) const {
  auto* action = Window().findChild<QAction*>(name);
  EXPECT_NE(action, nullptr) << "no action " << name.toStdString();
  return action;
}

void ExtrasTest::ChooseFromContextMenu(const QString& tableName, const QString& actionName) {
  QWidget* table = Find(tableName);
  QAction* action = Action(actionName);
  ASSERT_NE(table, nullptr);
  ASSERT_NE(action, nullptr);
  ASSERT_EQ(table->contextMenuPolicy(), Qt::ActionsContextMenu);
  ASSERT_TRUE(table->actions().contains(action))
      << actionName.toStdString() << " is not on the context menu of " << tableName.toStdString();
  ASSERT_TRUE(action->isVisible() && action->isEnabled());
  action->trigger();
}

void ExtrasTest::PressShortcut(Qt::Key key) {
  Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  QTest::keyClick(&Window(), key, Qt::ControlModifier);
}

ui::TrendWindow* ExtrasTest::OpenTrend() {
  PressShortcut(Qt::Key_T);
  ui::TrendWindow* trend = Extras().Trend();
  EXPECT_NE(trend, nullptr);
  if (trend != nullptr) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(trend));
  }
  return trend;
}

}  // namespace zorit::test
