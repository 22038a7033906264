#pragma once
// Asking the technician for a file to write or to read. The panel uses the
// platform's file dialogs; a test puts its own chooser in their place so it
// never waits on a modal dialog.

#include <QString>

class QWidget;

namespace zorit::ui {

struct FileRequest {
  QString caption;        // the dialog's title
  QString suggestedName;  // file name offered in the save dialog
  QString filter;         // e.g. "CSV (*.csv)"; several are separated by ";;"
};

struct ChosenFile {
  QString path;    // empty when the technician cancelled
  QString filter;  // the one of the request's filters chosen with it
};

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  virtual ChosenFile FileToWrite(QWidget* parent, const FileRequest& request) = 0;
  // The chosen path, or an empty string when the technician cancelled.
  virtual QString FileToRead(QWidget* parent, const FileRequest& request) = 0;
};

// The platform's file dialogs, starting in the folder last chosen.
class DialogFileChooser : public FileChooser {
 public:
  ChosenFile FileToWrite(QWidget* parent, const FileRequest& request) override;
  QString FileToRead(QWidget* parent, const FileRequest& request) override;

 private:
  QString lastFolder_;
};

}  // namespace zorit::ui
