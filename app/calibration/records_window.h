#pragma once
// "Записи калибровок": the calibration records, newest first, filtered by
// the device's tag and the channel, each with the date its channel is due
// again; the bump tests in a view of their own, and the channels overdue or
// due soon, for calibration or a bump test, in another; exported
// as CSV, or the selected ones as a certificate: the calibrations' or, on
// the bump tests' view, theirs. The window follows the file
// while it is shown, so records another program adds (zorit) appear by
// themselves.

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "records/bump_record.h"
#include "records/calibration_record.h"
#include "records/record_store.h"

class QComboBox;
class QLineEdit;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace zorit::ui {

struct ChosenFile;
struct FileRequest;

class RecordsWindow : public QWidget {
  Q_OBJECT
 public:
  using Store = std::function<RecordStore&()>;
  using ChooseFileToWrite = std::function<ChosenFile(QWidget* parent, const FileRequest& request)>;

  // A channel due within this many days is shown as due soon.
  static constexpr int kSoonDays = 30;
  // How often the file is looked at while the window is shown: a record
  // added by zorit shows within this, and a look costs one read of the
  // file's header.
  static constexpr int kFollowIntervalMs = 2000;

  // The rows of the channels overdue, and of those due soon.
  static QColor OverdueColour() { return {0xF4, 0xB4, 0xB4}; }
  static QColor DueSoonColour() { return {0xFF, 0xD5, 0x80}; }

  RecordsWindow(Store store, ChooseFileToWrite chooseFile, QWidget* parent);
  ~RecordsWindow() override;

  // Lists the records and the channels due anew from the store, the rows
  // selected kept selected.
  void Reload();
  // Reloads when the file changed since the last look.
  void FollowStore();
  void ExportCsv();
  void SaveSelectedCertificate();

  const std::vector<CalibrationRecord>& Shown() const { return shown_; }
  const std::vector<BumpRecord>& ShownBumps() const { return shownBumps_; }
  // The records of the rows selected in the records' table, in the table's
  // order; and the same of the bump tests' table.
  std::vector<CalibrationRecord> SelectedRecords() const;
  std::vector<BumpRecord> SelectedBumps() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool Matches(const std::string& tag, int channel) const;
  void ShowRecords(const std::vector<DueEntry>& due);
  void ShowBumps();
  void ShowDue(const std::vector<DueEntry>& due);

  Store store_;
  ChooseFileToWrite chooseFile_;
  QLineEdit* tag_;
  QComboBox* channel_;
  QTabWidget* tabs_;
  QTableWidget* table_;
  QTableWidget* bumpTable_;
  QTableWidget* dueTable_;
  QTimer* follow_;
  std::vector<CalibrationRecord> shown_;
  std::vector<BumpRecord> shownBumps_;
  StoreChanges seen_;
};

}  // namespace zorit::ui
