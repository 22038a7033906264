#pragma once
// "Журнал обмена": the exchange log as a table, newest at the bottom, with
// buttons to clear it, pause it, copy rows and save it as text, and a filter
// that shows only the failed exchanges, or one channel's.

#include <QString>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QTableView;
class QPushButton;

namespace zorit::ui {

class ExchangeLogFilter;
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

  // The selected rows, or every row shown when none is selected, as text on
  // the clipboard.
  void CopyRows();
  // Every row shown as text into a file the technician chooses.
  void SaveAsText();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void FollowNewRows();
  void ApplyFilter();
  QList<int> ShownRows() const;
  int LogRow(int shownRow) const;
  // Widens the reason column to the widest reason among the rows given, so
  // no reason is cut; it never narrows while the window is open.
  void FitReasons(int firstShownRow, int lastShownRow);

  ExchangeLogModel& model_;
  ChooseFileToWrite chooseFile_;
  ExchangeLogFilter* filter_;
  QTableView* table_;
  QPushButton* pause_;
  QCheckBox* failuresOnly_;
  QComboBox* channel_;
  bool followNewest_ = true;
};

}  // namespace zorit::ui
