#include "app/calibration/calibration_extras.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

#include "app/calibration/records_window.h"
#include "app/main_window/calibration_point_row.h"
#include "app/support/error_box.h"
#include "app/support/file_chooser.h"
#include "records/record_store.h"

namespace zorit::ui {

CalibrationExtras::CalibrationExtras(QWidget& mainWindow, QWidget& calibrationPage,
                                     DeviceResults& results,
                                     const std::array<ValueListEditor*, kChannels>& paramTables)
    : QObject(&mainWindow),
      mainWindow_(mainWindow),
      results_(results),
      paramTables_(paramTables),
      chooser_(std::make_unique<DialogFileChooser>()) {
  setObjectName(QStringLiteral("CalibrationExtras"));
  CreateActions(calibrationPage);
}

// The windows belong to the main window as child windows but use this
// object's store and chooser: they go first.
CalibrationExtras::~CalibrationExtras() {
  delete guide_.data();
  delete records_;
}

void CalibrationExtras::CreateActions(QWidget& calibrationPage) {
  auto* guide = new QAction(QStringLiteral("Калибровка с проверкой…"), this);
  guide->setObjectName(QStringLiteral("ActionCalibrationGuide"));
  guide->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
  connect(guide, &QAction::triggered, this, [this] { Guarded([this] { ShowGuide(); }); });
  auto* records = new QAction(QStringLiteral("Записи калибровок…"), this);
  records->setObjectName(QStringLiteral("ActionCalibrationRecords"));
  records->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
  connect(records, &QAction::triggered, this, [this] { Guarded([this] { ShowRecords(); }); });
  // The shortcuts work whichever control has the focus, and while the
  // calibration page is disabled too.
  mainWindow_.addActions({guide, records});
  calibrationPage.setContextMenuPolicy(Qt::ActionsContextMenu);
  calibrationPage.addActions({guide, records});
}

void CalibrationExtras::SetFileChooser(std::unique_ptr<FileChooser> chooser) {
  chooser_ = std::move(chooser);
}

RecordStore& CalibrationExtras::Store() {
  if (!store_) {
    store_ = std::make_unique<RecordStore>(DefaultRecordsPath());
  }
  return *store_;
}

void CalibrationExtras::ShowGuide() {
  if (guide_ == nullptr) {
    GuideWindow::Panel panel;
    panel.store = [this]() -> RecordStore& { return Store(); };
    panel.fileToWrite = [this](QWidget* parent, const FileRequest& request) {
      return chooser_->FileToWrite(parent, request).path;
    };
    panel.pointChanged = [this](int channel, const Calibration& calibration,
                                const std::optional<ParamImage>& block) {
      ShowPoint(channel, calibration, block);
    };
    panel.tagEntered = [this](const QString& tag) { emit DeviceTagChanged(tag); };
    guide_ = new GuideWindow(results_, std::move(panel), memory_, &mainWindow_);
  }
  guide_->show();
  guide_->raise();
  guide_->activateWindow();
}

void CalibrationExtras::ShowRecords() {
  if (records_ == nullptr) {
    records_ = new RecordsWindow([this]() -> RecordStore& { return Store(); },
                                 [this](QWidget* parent, const FileRequest& request) {
                                   return chooser_->FileToWrite(parent, request);
                                 },
                                 &mainWindow_);
  }
  records_->show();
  records_->raise();
  records_->activateWindow();
}

void CalibrationExtras::ShowPoint(int channel, const Calibration& calibration,
                                  const std::optional<ParamImage>& block) {
  ShowCalibrationPoint(*paramTables_[static_cast<std::size_t>(channel - 1)], calibration, block);
}

}  // namespace zorit::ui
