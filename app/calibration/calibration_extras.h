#pragma once
// The guided calibration, the bump test and the calibration records, beyond
// the main window's calibration page: "Калибровка с проверкой…", "Проверка
// газом (бамп-тест)…" and "Записи калибровок…" on that page's context menu
// (the bump test on the measurement tables' too), and on the shortcuts
// Ctrl+K, Ctrl+B and Ctrl+Shift+K anywhere in the main window. The guide runs its device work
// on the main window's device thread; the records live in the user's store
// (see records/record_store.h), opened on first use.

#include <QObject>
#include <QPointer>
#include <array>
#include <memory>
#include <optional>

#include "app/bump_test/bump_window.h"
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

  struct Places {
    QWidget& calibrationPage;
    std::array<ValueListEditor*, kChannels> measTables;
    std::array<ValueListEditor*, kChannels> paramTables;
  };

  CalibrationExtras(QWidget& mainWindow, DeviceResults& results, const Places& places);
  ~CalibrationExtras() override;

  // Opens the guide, or brings the one open to the front.
  void ShowGuide();
  // The guide for the channel of the device tagged so, when no guide is
  // under way; else the one under way.
  void ShowGuideFor(int channel, const QString& tag);
  void ShowBump();
  void ShowRecords();

  // Replaces the file dialogs (tests answer them without a modal dialog).
  void SetFileChooser(std::unique_ptr<FileChooser> chooser);

  // The windows while they exist; null otherwise.
  GuideWindow* Guide() const { return guide_; }
  BumpWindow* Bump() const { return bump_; }
  RecordsWindow* Records() const { return records_; }

  // The store, opened at its default place on first use; throws
  // RecordStoreError when it cannot be.
  RecordStore& Store();

 signals:
  // The device's tag as the technician entered it in the guide.
  void DeviceTagChanged(const QString& tag);

 private:
  void CreateActions(const Places& places);
  void ShowPoint(int channel, const Calibration& calibration,
                 const std::optional<ParamImage>& block);

  QWidget& mainWindow_;
  DeviceResults& results_;
  std::array<ValueListEditor*, kChannels> paramTables_;
  std::unique_ptr<FileChooser> chooser_;
  std::unique_ptr<RecordStore> store_;
  GuideWindow::Memory memory_;
  QPointer<GuideWindow> guide_;
  QPointer<BumpWindow> bump_;
  RecordsWindow* records_ = nullptr;
};

}  // namespace zorit::ui
