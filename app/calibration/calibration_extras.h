#pragma once
// The guided calibration and the calibration records, beyond the main
// window's calibration page: "Калибровка с проверкой…" and "Записи
// калибровок…" on that page's context menu, and on the shortcuts Ctrl+K and
// Ctrl+Shift+K anywhere in the main window. The guide runs its device work
// on the main window's device thread; the records live in the user's store
// (see records/record_store.h), opened on first use.

#include <QObject>
#include <QPointer>
#include <array>
#include <memory>
#include <optional>

#include "app/calibration/guide_window.h"
#include "device/param_block.h"
#include "session/calibrations.h"

class QWidget;

namespace zorit {
class RecordStore;
}

namespace zorit::ui {

class DeviceResults;
class FileChooser;
class RecordsWindow;
class ValueListEditor;

class CalibrationExtras : public QObject {
  Q_OBJECT
 public:
  static constexpr int kChannels = 2;

  CalibrationExtras(QWidget& mainWindow, QWidget& calibrationPage, DeviceResults& results,
                    const std::array<ValueListEditor*, kChannels>& paramTables);
  ~CalibrationExtras() override;

  // Opens the guide, or brings the one open to the front.
  void ShowGuide();
  void ShowRecords();

  // Replaces the file dialogs (tests answer them without a modal dialog).
  void SetFileChooser(std::unique_ptr<FileChooser> chooser);

  // The windows while they exist; null otherwise.
  GuideWindow* Guide() const { return guide_; }
  RecordsWindow* Records() const { return records_; }

  // The store, opened at its default place on first use; throws
  // RecordStoreError when it cannot be.
  RecordStore& Store();

 signals:
  // The device's tag as the technician entered it in the guide.
  void DeviceTagChanged(const QString& tag);

 private:
  void CreateActions(QWidget& calibrationPage);
  void ShowPoint(int channel, const Calibration& calibration,
                 const std::optional<ParamImage>& block);

  QWidget& mainWindow_;
  DeviceResults& results_;
  std::array<ValueListEditor*, kChannels> paramTables_;
  std::unique_ptr<FileChooser> chooser_;
  std::unique_ptr<RecordStore> store_;
  GuideWindow::Memory memory_;
  QPointer<GuideWindow> guide_;
  RecordsWindow* records_ = nullptr;
};

}  // namespace zorit::ui
