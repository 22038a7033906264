/*
 * Dialogs to write and to read draw on one queue, so a test queues its answers in the order the
 * dialogs open.
 */
#include "tests/app/scripted_chooser.h"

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
    // A request for "PNG (*.png);;All (*)" gives "PNG (*.png)".
    answer.filter = request.filter.section(QStringLiteral(";;"), 0, 0);
  }
  return answer;
}

ScriptedFiles::ScriptedFiles() : script_(std::make_shared<ScriptedChooser::Script>()) {}

void ScriptedFiles::AnswerFor(ui::ExtraWindows& extras) {
  // The chooser shares the script, so answers queued after this call still reach it.
  extras.SetFileChooser(std::make_unique<ScriptedChooser>(script_));
}

}  // namespace zorit::test
