#pragma once
// The windows and actions beyond the main window, end to end: the window
// connected to the simulated device, with the file dialogs answered from a
// list and files kept in a folder of the test's own.

#include <QAction>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <memory>

#include "app/file_chooser.h"
#include "app/panel_extras.h"
#include "tests/app/pages_fixture.h"

namespace zorit::test {

// Answers the file dialogs with the paths queued, in order, and an empty
// path (cancelled) once they run out; remembers what was asked. An answer
// without a filter takes the request's first, as a dialog left alone does.
class ScriptedChooser : public ui::FileChooser {
 public:
  struct Script {
    std::deque<ui::ChosenFile> answers;
    QStringList captions;
    QStringList filters;  // each request's filters as offered
  };
  explicit ScriptedChooser(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  ui::ChosenFile FileToWrite(QWidget* parent, const ui::FileRequest& request) override;
  QString FileToRead(QWidget* parent, const ui::FileRequest& request) override;

 private:
  ui::ChosenFile Next(const ui::FileRequest& request);
  std::shared_ptr<Script> script_;
};

class ExtrasTest : public PagesTest {
 protected:
  void SetUp() override;

  ui::PanelExtras& Extras() const;
  // The next file dialog answers with this path, and this filter chosen.
  void AnswerNextFileDialog(const QString& path, const QString& filter = QString()) {
    script_->answers.push_back({path, filter});
  }
  const QStringList& DialogCaptions() const { return script_->captions; }
  const QStringList& DialogFilters() const { return script_->filters; }
  QString PathInTestFolder(const QString& name) const { return folder_.filePath(name); }

  // Triggers the named action as a click on its context-menu entry does,
  // after checking that the named table's context menu offers it.
  void ChooseFromContextMenu(const QString& tableName, const QString& actionName);
  // Presses a shortcut with the main window active.
  void PressShortcut(Qt::Key key);
  // Opens the trend window with its shortcut and waits until it shows.
  ui::TrendWindow* OpenTrend();

  QAction* Action(const QString& name) const;

 private:
  std::shared_ptr<ScriptedChooser::Script> script_;
  QTemporaryDir folder_;
};

}  // namespace zorit::test
