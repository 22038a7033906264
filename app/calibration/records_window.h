#pragma once
// "Записи калибровок": the calibration records, newest first, filtered by
// the device's tag and the channel; exported as CSV, or the selected one as
// a certificate.

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "records/calibration_record.h"

class QComboBox;
class QLineEdit;
class QTableWidget;

namespace zorit {
class RecordStore;
}

namespace zorit::ui {

struct FileRequest;

class RecordsWindow : public QWidget {
  Q_OBJECT
 public:
  using Store = std::function<RecordStore&()>;
  using ChooseFileToWrite = std::function<QString(QWidget* parent, const FileRequest& request)>;

  RecordsWindow(Store store, ChooseFileToWrite chooseFile, QWidget* parent);
  ~RecordsWindow() override;

  // Lists the records anew from the store.
  void Reload();
  void ExportCsv();
  void SaveSelectedCertificate();

  const std::vector<CalibrationRecord>& Shown() const { return shown_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  Store store_;
  ChooseFileToWrite chooseFile_;
  QLineEdit* tag_;
  QComboBox* channel_;
  QTableWidget* table_;
  std::vector<CalibrationRecord> shown_;
};

}  // namespace zorit::ui
