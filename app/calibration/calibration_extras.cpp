/*
 * Puts three actions on the main window, the calibration page and the measurement tables, and
 * opens the window behind each: the guide, the bump test and the records. A window is built on
 * first request and brought to the front on later ones. The windows get callbacks that capture
 * this object and through them share one store, opened when first needed, and one file chooser, so
 * this object must outlive them. The bump test leads into the guide by such a callback, and a
 * point changed in the guide comes back to the main window's parameter table.
 */
#include "app/calibration/calibration_extras.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

#include "app/bump_test/bump_window.h"
#include "app/calibration/records_window.h"
#include "app/main_window/calibration_point_row.h"
#include "app/support/error_box.h"
#include "app/support/file_chooser.h"
#include "app/widgets/value_list_editor.h"
#include "records/record_store.h"

namespace zorit::ui {

CalibrationExtras::CalibrationExtras(QWidget& mainWindow, DeviceResults& results,
                                     const Places& places)
    : QObject(&mainWindow),
      mainWindow_(mainWindow),
      results_(results),
      paramTables_(places.paramTables),
      chooser_(std::make_unique<DialogFileChooser>()) {
  setObjectName(QStringLiteral("CalibrationExtras"));
  CreateActions(places);
}

// The windows belong to the main window as child windows but use this
// object's store and chooser: they go first.
CalibrationExtras::~CalibrationExtras() {
  // A QPointer turns null by itself when its window has already been destroyed, and deleting null
  // does nothing, so this holds whichever windows were opened or are gone.
  delete bump_.data();
  delete guide_.data();
  delete records_;
}

void CalibrationExtras::CreateActions(const Places& places) {
  auto* guide = new QAction(QStringLiteral("Калибровка с проверкой…"), this);
  guide->setObjectName(QStringLiteral("ActionCalibrationGuide"));
  guide->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
  // The work goes through Guarded because an exception must not travel out of a slot into Qt's
  // event loop, and opening the store, for one, can throw.
  connect(guide, &QAction::triggered, this, [this] { Guarded([this] { ShowGuide(); }); });
  auto* records = new QAction(QStringLiteral("Записи калибровок…"), this);
  records->setObjectName(QStringLiteral("ActionCalibrationRecords"));
  records->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
  connect(records, &QAction::triggered, this, [this] { Guarded([this] { ShowRecords(); }); });
  auto* bump = new QAction(QStringLiteral("Проверка газом (бамп-тест)…"), this);
  bump->setObjectName(QStringLiteral("ActionBumpTest"));
  bump->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
  connect(bump, &QAction::triggered, this, [this] { Guarded([this] { ShowBump(); }); });
  // The shortcuts work whichever control has the focus, and while the
  // calibration page is disabled too.
  mainWindow_.addActions({guide, bump, records});
  // With this policy the widget's context menu is made of its own action list, so no menu is built
  // by hand. The same QAction objects serve the window and the page, so a change to one shows in
  // both.
  places.calibrationPage.setContextMenuPolicy(Qt::ActionsContextMenu);
  places.calibrationPage.addActions({guide, bump, records});
  // After the measurement tables' own actions: the reading a bump test
  // watches is the one they show.
  for (ValueListEditor* table : places.measTables) {
    // Each table gets its own separator, but the bump action is shared. The menu follows the order
    // of the list, so the separator must be added ahead of the action.
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    table->setContextMenuPolicy(Qt::ActionsContextMenu);
    table->addActions({separator, bump});
  }
}

void CalibrationExtras::SetFileChooser(std::unique_ptr<FileChooser> chooser) {
  // The windows' callbacks look up chooser_ at the moment a file is asked for, so a replacement
  // also reaches windows already open. It must not be null, as those callbacks dereference it.
  chooser_ = std::move(chooser);
}

RecordStore& CalibrationExtras::Store() {
  if (!store_) {
    // If opening throws, store_ stays empty and the next call tries again; the failure is not
    // remembered.
    store_ = std::make_unique<RecordStore>(DefaultRecordsPath());
  }
  return *store_;
}

void CalibrationExtras::ShowGuide() {
  // The pointer is null before the first use and again once the window has been destroyed; in both
  // cases a new guide is built.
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
    // memory_ is a member of this object, so it outlasts any single guide window.
    guide_ = new GuideWindow(results_, std::move(panel), memory_, &mainWindow_);
  }
  guide_->show();
  guide_->raise();
  guide_->activateWindow();
}

void CalibrationExtras::ShowGuideFor(int channel, const QString& tag) {
  // The guide may not exist yet, so it is shown first and only then offered the channel and tag;
  // guide_ is not null after ShowGuide returns.
  ShowGuide();
  guide_->OfferFor(channel, tag);
}

void CalibrationExtras::ShowBump() {
  if (bump_ == nullptr) {
    BumpWindow::Panel panel;
    panel.store = [this]() -> RecordStore& { return Store(); };
    panel.calibrate = [this](int channel, const QString& tag) { ShowGuideFor(channel, tag); };
    bump_ = new BumpWindow(results_, std::move(panel), &mainWindow_);
  }
  bump_->show();
  bump_->raise();
  bump_->activateWindow();
}

void CalibrationExtras::ShowRecords() {
  if (records_ == nullptr) {
    records_ = new RecordsWindow([this]() -> RecordStore& { return Store(); },
                                 [this](QWidget* parent, const FileRequest& request) {
                                   // The records window gets the chooser's whole answer, where the
                                   // guide gets only the path.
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
  // Channels count from 1 and the tables from 0, so channel 2 uses paramTables_[1]. The channel
  // must be 1 or 2.
  ShowCalibrationPoint(*paramTables_[static_cast<std::size_t>(channel - 1)], calibration, block);
}

}  // namespace zorit::ui
