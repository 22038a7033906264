#pragma once
// "Журнал обмена": the exchange log as a table, newest at the bottom, with
// buttons to clear it, pause it, copy rows and save it as text.

#include <QString>
#include <QWidget>
#include <functional>

class QTableView;
class QPushButton;

namespace zorit::ui {

class ExchangeLogModel;
struct FileRequest;

class ExchangeLogWindow : public QWidget {
  Q_OBJECT
 public:
  // Asks for the file to save into; an empty path means cancelled.
  using ChooseFileToWrite = std::function<QString(QWidget* parent, const FileRequest& request)>;

  ExchangeLogWindow(ExchangeLogModel& model, ChooseFileToWrite chooseFile,
                    QWidget* parent = nullptr);
  ~ExchangeLogWindow() override;

  // The selected rows, or every row when none is selected, as text on the
  // clipboard.
  void CopyRows();
  // Every row as text into a file the technician chooses.
  void SaveAsText();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void FollowNewRows();

  ExchangeLogModel& model_;
  ChooseFileToWrite chooseFile_;
  QTableView* table_;
  QPushButton* pause_;
  bool followNewest_ = true;
};

}  // namespace zorit::ui
