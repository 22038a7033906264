/*
 * Asks for a file through Qt's dialogs. Reading and writing share one remembered folder, so each
 * dialog opens where the last file was chosen, or in the home folder at first.
 */
#include "app/file_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace zorit::ui {

QString DialogFileChooser::FileToWrite(QWidget* parent, const FileRequest& request) {
  const QString start =
      QDir(lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_).filePath(request.suggestedName);
  const QString path = QFileDialog::getSaveFileName(parent, request.caption, start, request.filter);
  // A cancelled dialog returns an empty path and leaves the remembered folder alone.
  if (!path.isEmpty()) {
    lastFolder_ = QFileInfo(path).absolutePath();
  }
  return path;
}

QString DialogFileChooser::FileToRead(QWidget* parent, const FileRequest& request) {
  const QString start = lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_;
  const QString path = QFileDialog::getOpenFileName(parent, request.caption, start, request.filter);
  if (!path.isEmpty()) {
    lastFolder_ = QFileInfo(path).absolutePath();
  }
  return path;
}

}  // namespace zorit::ui
