/*
 * Collects device results into an exchange log and a trend history from construction on, and
 * creates the two windows that show them on first request. A window opened late therefore still
 * finds what arrived before it. Recordings and parameter files start from a replaceable file
 * chooser, and an empty path from it ends the action with nothing done. Channels count from 1 in
 * the device results and from 0 here, so a call that crosses over shifts by one.
 */
#include "app/main_window/extra_windows.h"

#include <QDate>
#include <QWidget>

#include "app/core/device_results.h"
#include "app/exchange_log/exchange_log_window.h"
#include "app/files/param_file_actions.h"
#include "app/support/decimal_separator.h"
#include "app/support/file_chooser.h"
#include "app/trend/trend_window.h"
#include "app/widgets/value_list_editor.h"

namespace zorit::ui {

ExtraWindows::ExtraWindows(QWidget& mainWindow, DeviceResults& results,
                           const MainWindowParts& parts)
    : QObject(&mainWindow),
      mainWindow_(mainWindow),
      results_(results),
      parts_(parts),
      chooser_(std::make_unique<DialogFileChooser>()),
      log_(this),
      recording_(new PollRecording(results, this)) {
  setObjectName(QStringLiteral("ExtraWindows"));
  FollowResults();
  CreateActions();
  // Must come after CreateActions: it dereferences the two recording actions, which start out as
  // null pointers.
  ShowRecordingState();
}

ExtraWindows::~ExtraWindows() {
  // The windows belong to the main window as child windows but read this
  // object's log and history: they go first.
  delete trend_;
  delete logWindow_;
}

void ExtraWindows::FollowResults() {
  connect(&results_, &DeviceResults::ExchangeDone, &log_, &ExchangeLogModel::Add);
  connect(&results_, &DeviceResults::MeasurementReceived, this,
          [this](const MeasurementRead& read) {
            AddToTrend(read.channel - 1, {read.time, read.Concentration()});
          });
  // A name that arrives before the trend window exists is not kept here; ShowTrend asks results_
  // for it later.
  connect(&results_, &DeviceResults::DeviceNamed, this, [this](int channel, const QString& name) {
    if (trend_ != nullptr) trend_->SetDeviceName(channel - 1, name);
  });
  connect(recording_, &PollRecording::Changed, this, [this] { ShowRecordingState(); });
}

void ExtraWindows::AddToTrend(int channel, const TrendPoint& point) {
  // The point goes into the history first, because PointAdded passes only the channel and the
  // window has to find the point there.
  history_.Add(channel, point);
  if (trend_ != nullptr) {
    trend_->PointAdded(channel);
  }
}

// Takes ownership and destroys the previous chooser. It must not be null: the file actions and the
// windows' save callbacks use it unchecked.
void ExtraWindows::SetFileChooser(std::unique_ptr<FileChooser> chooser) {
  chooser_ = std::move(chooser);
}

// The tag is stored even without a window, so that ShowTrend can hand it to one created later.
void ExtraWindows::SetDeviceTag(const QString& tag) {
  deviceTag_ = tag;
  if (trend_ != nullptr) {
    trend_->SetDeviceTag(tag);
  }
}

void ExtraWindows::ShowTrend() {
  if (trend_ == nullptr) {
    // The chooser in place when the technician saves, not the one at creation.
    trend_ = new TrendWindow(
        history_,
        [this](QWidget* parent, const FileRequest& request) {
          return chooser_->FileToWrite(parent, request).path;
        },
        &mainWindow_);
    for (int channel = 0; channel < kChannels; ++channel) {
      trend_->SetDeviceName(channel, results_.DeviceName(channel + 1));
    }
    trend_->SetDeviceTag(deviceTag_);
  }
  trend_->show();
  // On a window that is already visible show() changes nothing; these two calls bring it out from
  // behind others and give it the keyboard.
  trend_->raise();
  trend_->activateWindow();
}

void ExtraWindows::ShowExchangeLog() {
  if (logWindow_ == nullptr) {
    // The chooser in place when the technician saves, not the one at creation.
    logWindow_ = new ExchangeLogWindow(
        log_,
        [this](QWidget* parent, const FileRequest& request) {
          return chooser_->FileToWrite(parent, request).path;
        },
        &mainWindow_);
  }
  logWindow_->show();
  logWindow_->raise();
  logWindow_->activateWindow();
}

void ExtraWindows::StartRecording() {
  const QString suggested =
      QStringLiteral("измерения-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate));
  const ChosenFile chosen = chooser_->FileToWrite(
      &mainWindow_, {QStringLiteral("Записывать измерения в файл"), suggested, CsvFilters()});
  if (chosen.path.isEmpty()) {
    return;
  }
  // The CSV form follows the filter picked in the dialog, not the file's extension.
  recording_->Start(chosen.path, CsvFormChosen(chosen.filter));
}

void ExtraWindows::StopRecording() {
  recording_->Stop();
}

void ExtraWindows::SaveParams(int channel) {
  const QString& device = results_.DeviceName(channel + 1);
  // Channel 0 with a device named GA gives "параметры-канал-1-GA.json"; with no name the hyphen
  // goes too, giving "параметры-канал-1.json".
  const QString suggested = QStringLiteral("параметры-канал-%1%2.json")
                                .arg(channel + 1)
                                .arg(device.isEmpty() ? QString() : QStringLiteral("-") + device);
  const QString path =
      chooser_
          ->FileToWrite(&mainWindow_,
                        {QStringLiteral("Сохранить параметры канала %1").arg(channel + 1),
                         suggested, QStringLiteral("Параметры (*.json)")})
          .path;
  if (!path.isEmpty()) {
    SaveParamTable(*parts_.paramTables[channel], path);
  }
}

// The channel must be 0 or 1, as it indexes paramTables unchecked. Only the table is filled; no
// device job is submitted here.
void ExtraWindows::LoadParams(int channel) {
  const QString path = chooser_->FileToRead(
      &mainWindow_, {QStringLiteral("Загрузить параметры канала %1").arg(channel + 1), QString(),
                     QStringLiteral("Параметры (*.json)")});
  if (!path.isEmpty()) {
    LoadParamTable(*parts_.paramTables[channel], path);
  }
}

// Takes the state from the recorder itself, so one of the two actions is shown and the other
// hidden.
void ExtraWindows::ShowRecordingState() {
  const bool recording = recording_->Active();
  startRecording_->setVisible(!recording);
  stopRecording_->setVisible(recording);
}

}  // namespace zorit::ui
