#pragma once
// File dialogs answered from a list, for the window's tests.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <memory>

#include "app/main_window/extra_windows.h"
#include "app/support/file_chooser.h"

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

// A test's files: the dialogs of the window's extras answered from a script,
// and a folder of the test's own to keep the files in.
class ScriptedFiles {
 public:
  ScriptedFiles();
  bool Ready() const { return folder_.isValid(); }
  // From now on the extras' dialogs answer from this script.
  void AnswerFor(ui::ExtraWindows& extras);

  // The next file dialog answers with this path, and this filter chosen.
  void AnswerNextFileDialog(const QString& path, const QString& filter = QString()) {
    script_->answers.push_back({path, filter});
  }
  const QStringList& DialogCaptions() const { return script_->captions; }
  const QStringList& DialogFilters() const { return script_->filters; }
  QString PathInTestFolder(const QString& name) const { return folder_.filePath(name); }

 private:
  std::shared_ptr<ScriptedChooser::Script> script_;
  QTemporaryDir folder_;
};

}  // namespace zorit::test
