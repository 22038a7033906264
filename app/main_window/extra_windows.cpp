#include "app/main_window/extra_windows.h"

#include <QDate>
#include <QLabel>
#include <QWidget>
#include <cmath>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "app/core/connection_tooltip.h"
#include "app/exchange_log/exchange_log_window.h"
#include "app/files/param_file_actions.h"
#include "app/main_window/grid_texts.h"
#include "app/support/decimal_separator.h"
#include "app/support/error_box.h"
#include "app/support/file_chooser.h"
#include "app/trend/trend_window.h"
#include "app/widgets/value_list_editor.h"
#include "device/block_fields.h"
#include "device/meas_block.h"
#include "device/register_map.h"
#include "link/modbus_rtu.h"

namespace zorit::ui {
namespace {

// As many rows as the device's measurement block has fields.
constexpr std::size_t kMeasTableRows =
    std::tuple_size_v<decltype(MeasTexts(ConstRegisterImage{}, '.'))>;

std::optional<ConstRegisterImage> ReplyBlock(const ExchangeRecord& record, std::size_t bytes) {
  if (record.status != kReplyOk || record.reply.size() < kReadReplyHeaderBytes + bytes) {
    return std::nullopt;
  }
  return ConstRegisterImage(record.reply).subspan(kReadReplyHeaderBytes, bytes);
}

const FieldSpec* NameField() {
  for (const FieldSpec& field : ParamRows()) {
    if (field.name == "Name") {
      return &field;
    }
  }
  return nullptr;
}

// A reading the chart cannot place (a NaN or an infinity in the register)
// shows as a gap, as a failed poll does.
std::optional<double> Concentration(const ExchangeRecord& record) {
  const auto block = ReplyBlock(record, kMeasImageBytes);
  if (!block) {
    return std::nullopt;
  }
  const double value = DecodeMeasBlock(*block).Concentration;
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

PanelExtras::PanelExtras(QWidget& mainWindow, const MainWindowParts& parts)
    : QObject(&mainWindow),
      mainWindow_(mainWindow),
      parts_(parts),
      chooser_(std::make_unique<DialogFileChooser>()),
      log_(this) {
  setObjectName(QStringLiteral("PanelExtras"));
  CreateActions();
  ShowRecordingState();
}

PanelExtras::~PanelExtras() {
  // The windows belong to the main window as child windows but read this
  // object's log and history: they go first.
  delete trend_;
  delete logWindow_;
}

void PanelExtras::SetFileChooser(std::unique_ptr<FileChooser> chooser) {
  chooser_ = std::move(chooser);
}

void PanelExtras::Journal(const ExchangeWhat& what, const ExchangeRecord& record) {
  log_.Add(what, record);
  if (what.kind == ExchangeKind::ParamRead) {
    TakeDeviceName(what.channel - 1, record);
  }
}

void PanelExtras::TakeDeviceName(int channel, const ExchangeRecord& record) {
  const auto block = ReplyBlock(record, kParamImageBytes);
  const FieldSpec* name = NameField();
  if (!block || name == nullptr) {
    return;
  }
  deviceNames_[channel] =
      QString::fromStdString(FieldText(*block, *name, UserDecimalSeparator())).trimmed();
  if (trend_ != nullptr) {
    trend_->SetDeviceName(channel, deviceNames_[channel]);
  }
}

void PanelExtras::MeasurementShown(int channel, const ExchangeRecord& record) {
  const int index = channel - 1;
  history_.Add(index, {record.started, Concentration(record)});
  if (trend_ != nullptr) {
    trend_->PointAdded(index);
  }
  RecordPoll(index, record);
}

// A failed poll is recorded as failed, with no values: the table's old
// values are not fresh readings.
void PanelExtras::RecordPoll(int channel, const ExchangeRecord& record) {
  if (!recorder_.Active()) {
    return;
  }
  const bool ok = record.status == kReplyOk;
  std::vector<std::string> values;
  if (ok) {
    const auto shown = RowValues<kMeasTableRows>(*parts_.measTables[channel]);
    values.assign(shown.begin(), shown.end());
  }
  try {
    recorder_.Record(record.started, channel + 1, deviceNames_[channel].toStdString(), ok, values);
  } catch (const std::exception& error) {
    // The poll goes on and only the recording stops; the message waits for
    // the poll to end, so no poll runs inside another under its box.
    ShowRecordingState();
    QMetaObject::invokeMethod(
        this, [message = QString::fromUtf8(error.what())] { ShowError(message); },
        Qt::QueuedConnection);
  }
}

void PanelExtras::ShowTrend() {
  if (trend_ == nullptr) {
    // The chooser in place when the technician saves, not the one at creation.
    trend_ = new TrendWindow(
        history_,
        [this](QWidget* parent, const FileRequest& request) {
          return chooser_->FileToWrite(parent, request).path;
        },
        &mainWindow_);
    for (int channel = 0; channel < kChannels; ++channel) {
      trend_->SetDeviceName(channel, deviceNames_[channel]);
    }
  }
  trend_->show();
  trend_->raise();
  trend_->activateWindow();
}

void PanelExtras::ShowExchangeLog() {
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

void PanelExtras::StartRecording() {
  const QString suggested =
      QStringLiteral("измерения-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate));
  const ChosenFile chosen = chooser_->FileToWrite(
      &mainWindow_, {QStringLiteral("Записывать измерения в файл"), suggested,
                     kRfc4180Filter + QStringLiteral(";;") + kSpreadsheetFilter});
  if (chosen.path.isEmpty()) {
    return;
  }
  recorder_.Start(chosen.path, chosen.filter == kSpreadsheetFilter
                                   ? SpreadsheetCsv(UserDecimalSeparator())
                                   : kRfc4180Csv);
  ShowRecordingState();
}

void PanelExtras::StopRecording() {
  recorder_.Stop();
  ShowRecordingState();
}

void PanelExtras::SaveParams(int channel) {
  const QString& device = deviceNames_[channel];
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

void PanelExtras::LoadParams(int channel) {
  const QString path = chooser_->FileToRead(
      &mainWindow_, {QStringLiteral("Загрузить параметры канала %1").arg(channel + 1), QString(),
                     QStringLiteral("Параметры (*.json)")});
  if (!path.isEmpty()) {
    LoadParamTable(*parts_.paramTables[channel], path);
  }
}

void PanelExtras::ShowRecordingState() {
  const bool recording = recorder_.Active();
  parts_.connectionTooltip->SetRecording(recording ? recorder_.Path() : QString());
  startRecording_->setVisible(!recording);
  stopRecording_->setVisible(recording);
}

}  // namespace zorit::ui
