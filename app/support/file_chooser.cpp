/*
 * Runs Qt's modal file dialogs; saving and opening share one remembered folder, so a save also
 * decides where the next open starts.
 */
#include "app/support/file_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace zorit::ui {

ChosenFile DialogFileChooser::FileToWrite(QWidget* parent, const FileRequest& request) {
  const QString start =
      QDir(lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_).filePath(request.suggestedName);
  ChosenFile chosen;
  chosen.path =
      QFileDialog::getSaveFileName(parent, request.caption, start, request.filter, &chosen.filter);
  // Cancelling gives an empty path, which leaves the remembered folder as it was. The folder lasts
  // only as long as this object.
  if (!chosen.path.isEmpty()) {
    lastFolder_ = QFileInfo(chosen.path).absolutePath();
  }
  return chosen;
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
