#include "app/main_window/Unit1.h"

#include <QCloseEvent>
#include <QFont>
#include <QPoint>
#include <chrono>
#include <span>

#include "app/calibration/calibration_extras.h"
#include "app/core/connection_texts.h"
#include "app/core/connection_tooltip.h"
#include "app/core/port_list.h"
#include "app/core/remembered_port.h"
#include "app/main_window/extra_windows.h"
#include "app/support/error_box.h"
#include "app/widgets/value_list_editor.h"
#include "device/block_fields.h"

namespace {

constexpr QPoint kWindowPosition{234, 36};
constexpr std::chrono::milliseconds kPollInterval{1000};
// How often the open port is looked at for a lost line, and how often a lost
// port is looked for.
constexpr std::chrono::milliseconds kLineWatchInterval{250};
constexpr std::chrono::milliseconds kPortSearchInterval{1000};

struct ColumnWidths {
  int key;
  int value;
};
constexpr ColumnWidths kParamColumns{104, 83};
constexpr ColumnWidths kMeasColumns{121, 66};

// The layout puts a panel's first controls 16 pixels below its top, as for
// a panel whose caption sits on the frame line; the default style draws the
// frame below the caption instead, through those controls.
const QString kPanelStyle = QStringLiteral(
    "QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
    "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0px 2px; }");

using zorit::ui::kConnectedText;
using zorit::ui::kConnectFailedText;
using zorit::ui::kDisconnectedText;

// The layout asks for the classic 8-point dialog font, which Linux does not
// have. The first substitute is narrow enough for every caption to fit its
// control (the widest, on the 185-pixel calibration buttons, barely does);
// the others only stand in on a machine that lacks it.
void SubstituteDialogFont() {
  QFont::insertSubstitutions(
      QStringLiteral("MS Sans Serif"),
      {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans")});
}

QStringList Captions(std::span<const zorit::FieldSpec> rows) {
  QStringList captions;
  for (const zorit::FieldSpec& row : rows) {
    captions << QString::fromUtf8(row.caption.data(), static_cast<qsizetype>(row.caption.size()));
  }
  return captions;
}

// Every handler runs inside the guard and receives the control that raised
// the event, whatever arguments the signal carries.
template <class Sender, class Signal>
void Bind(TForm1* form, Sender* sender, Signal signal, void (TForm1::*handler)(QObject*)) {
  QObject::connect(sender, signal, form, [form, sender, handler] {
    zorit::ui::Guarded([&] { (form->*handler)(sender); });
  });
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), TimerGetMeas(this), TimerLineWatch(this), TimerPortSearch(this) {
  SubstituteDialogFont();
  setupUi(this);
  SetUpWindow();
  SetUpGrids();
  ComboBoxComPort->PreferPort(zorit::ui::RememberedPort());
  SetUpSpeedButtons();
  SetUpTimer();
  ConnectHandlers();
  connectionTooltip_ = std::make_unique<zorit::ui::ConnectionTooltip>(*LabelConnStat);
  extras_ = new zorit::ui::PanelExtras(*this, {{ValueListEditorMeas, ValueListEditorMeas2},
                                               {ValueListEditorParam, ValueListEditorParam2},
                                               connectionTooltip_.get()});
  new zorit::ui::CalibrationExtras(*this, *GroupBoxCal, device_,
                                   {ValueListEditorParam, ValueListEditorParam2});
  zorit::ui::Guarded([this] { FormCreate(this); });
}

TForm1::~TForm1() = default;

void TForm1::SetUpWindow() {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  move(kWindowPosition);
  setStyleSheet(kPanelStyle);
  // The layout's sizes fit the classic font; the status labels take the
  // size of their text in the font actually used.
  for (zorit::ui::AutoSizeLabel* label :
       {LabelConnStat, LabelModbusStat, LabelCalibModbusStat, LabelCalibModbusStat2}) {
    label->adjustSize();
  }
}

void TForm1::SetUpGrids() {
  const QStringList paramKeys = Captions(zorit::ParamRows());
  for (zorit::ui::ValueListEditor* grid : {ValueListEditorParam, ValueListEditorParam2}) {
    grid->SetKeys(paramKeys);
    grid->SetColumnWidths(kParamColumns.key, kParamColumns.value);
  }
  const QStringList measKeys = Captions(zorit::MeasRows());
  for (zorit::ui::ValueListEditor* grid : {ValueListEditorMeas, ValueListEditorMeas2}) {
    grid->SetKeys(measKeys);
    grid->SetColumnWidths(kMeasColumns.key, kMeasColumns.value);
  }
}

// Two speed buttons of one group: at most one down, a click on the down one
// keeps it down and clicks again, and putting one down from code clicks
// nothing. Neither is down at start.
void TForm1::SetUpSpeedButtons() {
  speedButtons_.setExclusive(true);
  for (QAbstractButton* button : {SpeedButtonConnect, SpeedButtonDisconnect}) {
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    speedButtons_.addButton(button);
  }
}

void TForm1::SetUpTimer() {
  TimerGetMeas.setObjectName(QStringLiteral("TimerGetMeas"));
  TimerGetMeas.setInterval(kPollInterval);
  TimerLineWatch.setObjectName(QStringLiteral("TimerLineWatch"));
  TimerLineWatch.setInterval(kLineWatchInterval);
  TimerPortSearch.setObjectName(QStringLiteral("TimerPortSearch"));
  TimerPortSearch.setInterval(kPortSearchInterval);
}

void TForm1::ConnectHandlers() {
  Bind(this, SpeedButtonConnect, &QAbstractButton::clicked, &TForm1::SpeedButtonConnectClick);
  Bind(this, SpeedButtonDisconnect, &QAbstractButton::clicked, &TForm1::SpeedButtonDisconnectClick);
  // Bound to the checked state, not the click, so unchecking the box from
  // code runs the handler too.
  Bind(this, CheckBoxReadMeas, &QCheckBox::toggled, &TForm1::CheckBoxReadMeasClick);
  Bind(this, ButtonGetMeas, &QPushButton::clicked, &TForm1::ButtonGetMeasClick);
  Bind(this, &TimerGetMeas, &QTimer::timeout, &TForm1::TimerGetMeasTimer);
  Bind(this, &TimerLineWatch, &QTimer::timeout, &TForm1::TimerLineWatchTimer);
  Bind(this, &TimerPortSearch, &QTimer::timeout, &TForm1::TimerPortSearchTimer);
  Bind(this, ButtonRead, &QPushButton::clicked, &TForm1::ButtonReadClick);
  Bind(this, ButtonWrite, &QPushButton::clicked, &TForm1::ButtonWriteClick);
  Bind(this, Button3, &QPushButton::clicked, &TForm1::Button3Click);
  Bind(this, Button2, &QPushButton::clicked, &TForm1::Button2Click);
  Bind(this, ButtonCalZero, &QPushButton::clicked, &TForm1::ButtonCalZeroClick);
  Bind(this, ButtonCalValue, &QPushButton::clicked, &TForm1::ButtonCalValueClick);
  Bind(this, ButtonCalValue2, &QPushButton::clicked, &TForm1::ButtonCalValue2Click);
  Bind(this, ButtonCalZero2, &QPushButton::clicked, &TForm1::ButtonCalZero2Click);
  Bind(this, ButtonCalValue21, &QPushButton::clicked, &TForm1::ButtonCalValue21Click);
  Bind(this, ButtonCalValue22, &QPushButton::clicked, &TForm1::ButtonCalValue22Click);
  QObject::connect(&device_, &zorit::ui::DeviceThread::Finished, this,
                   [this](const zorit::ui::DeviceJobResult& result) {
                     zorit::ui::Guarded([&] { DeviceJobFinished(result); });
                   });
}

void TForm1::closeEvent(QCloseEvent* event) {
  zorit::ui::Guarded([this] { FormClose(this); });
  QWidget::closeEvent(event);
}

void TForm1::FormCreate(QObject*) {}

// The window does not close before the port is released: the exchange in
// flight ends first (a failed one within 600 ms, or up to 1.8 s while the
// device answers late), and nothing queued behind it is sent.
void TForm1::FormClose(QObject*) {
  EndPortSearch();
  if (SpeedButtonConnect->isChecked()) {
    RunDisconnectSteps();
  }
  device_.CloseAndWait();
}

void TForm1::SpeedButtonConnectClick(QObject*) {
  if (!SpeedButtonConnect->isChecked()) {
    return;
  }
  // The technician's own choice of port ends the search for a lost one.
  EndPortSearch();
  // A second click while connected switches to the port the box now names;
  // the open port is released first so it is never left held.
  if (connected_) {
    RunDisconnectSteps();
  }
  // Whatever is still queued belongs to the port left behind.
  device_.CancelQueued();
  portTyped_ = ComboBoxComPort->currentText();
  rememberPortTyped_ = !portFromCommandLine_;
  portFromCommandLine_ = false;
  device_.Submit(
      zorit::ui::DeviceJob::Open(zorit::ui::PortPathFromText(portTyped_), stableNameFolder_));
}

void TForm1::ConnectFinished(const zorit::ui::DeviceJobResult& result) {
  if (result.openStatus == zorit::kPortOpen) {
    if (rememberPortTyped_) zorit::ui::RememberPort(portTyped_);
    if (result.portName != portPath_) ClearMeasurements();
    ShowConnected(result.portName);
    ResumePolling();
  } else {
    SpeedButtonDisconnect->setChecked(true);
    LabelConnStat->setText(kConnectFailedText);
    ShowConnectFailure(result.job.path, result.refusal);
  }
}

void TForm1::ShowConnectFailure(const std::string& path, zorit::OpenRefusal refusal) {
  connectionTooltip_->SetReason(
      QStringLiteral("Порт %1: %2.")
          .arg(QString::fromStdString(path), zorit::ui::RefusalText(refusal)));
}

void TForm1::ConnectAtStart(const QString& port) {
  ComboBoxComPort->setEditText(port);
  portFromCommandLine_ = true;
  SpeedButtonConnect->click();
}

void TForm1::SpeedButtonDisconnectClick(QObject*) {
  if (SpeedButtonDisconnect->isChecked()) {
    RunDisconnectSteps();
  }
}

void TForm1::ShowConnected(const std::string& path) {
  portPath_ = path;
  connected_ = true;
  LabelConnStat->setText(kConnectedText);
  connectionTooltip_->SetReason(QString());
  SetWorkingPanelsEnabled(true);
  TimerLineWatch.start();
}

// Another port is another device: the last readings of the one before,
// greyed once its polls failed, would pass for this one's.
void TForm1::ClearMeasurements() {
  for (int channel = 1; channel <= 2; ++channel) {
    MeasGrid(channel)->ClearValues();
  }
}

void TForm1::RunDisconnectSteps() {
  EndPortSearch();
  // Only a lost line (which sets it again) leaves polling to resume.
  pollingWhenLost_ = false;
  // If the box was checked, unchecking it has already run the handler once;
  // both runs only stop the timer.
  CheckBoxReadMeas->setChecked(false);
  CheckBoxReadMeasClick(CheckBoxReadMeas);
  TimerLineWatch.stop();
  // Nothing queued is sent any more; the port goes once the exchange in
  // flight has ended.
  device_.CancelQueued();
  device_.Submit(zorit::ui::DeviceJob::Close());
  connected_ = false;
  LabelConnStat->setText(kDisconnectedText);
  connectionTooltip_->SetReason(QString());
  SetWorkingPanelsEnabled(false);
}

void TForm1::SetWorkingPanelsEnabled(bool enabled) {
  for (QGroupBox* panel : {GroupBoxMeas, GroupBoxParam, GroupBoxCal}) {
    panel->setEnabled(enabled);
  }
}

void TForm1::DeviceJobFinished(const zorit::ui::DeviceJobResult& result) {
  for (const zorit::SessionExchange& exchange : result.outcome.exchanges) {
    extras_->Journal(exchange.what, exchange.record);
  }
  ReleaseButton(result.job.id);
  if (result.job.id == pollLastJob_) {
    pollRunning_ = false;
  }
  if (!device_.IsCurrent(result)) {
    return;
  }
  if (result.job.forPages) {
    ShowJobResult(result);
  }
  if (connected_ && result.loss != zorit::LineLoss::None) {
    LoseLine(result.loss);
  }
}

void TForm1::ShowJobResult(const zorit::ui::DeviceJobResult& result) {
  using Kind = zorit::ui::DeviceJob::Kind;
  switch (result.job.kind) {
    case Kind::Open:
      ConnectFinished(result);
      break;
    case Kind::Reopen:
      ReopenFinished(result);
      break;
    case Kind::ReadMeas:
      ShowMeasurement(result);
      break;
    case Kind::ReadParams:
      ShowParams(result);
      break;
    case Kind::WriteParams:
      ShowParamWrite(result);
      break;
    case Kind::Calibrate:
      ShowCalibration(result);
      break;
    case Kind::Close:
    case Kind::CheckLine:
      break;
  }
}

void TForm1::SubmitFromButton(QObject* button, zorit::ui::DeviceJob job) {
  auto* pressed = qobject_cast<QAbstractButton*>(button);
  const std::uint64_t id = device_.Submit(std::move(job));
  if (pressed != nullptr) {
    pressed->setEnabled(false);
    busyButtons_[id] = pressed;
  }
}

void TForm1::ReleaseButton(std::uint64_t jobId) {
  if (const auto busy = busyButtons_.find(jobId); busy != busyButtons_.end()) {
    busy->second->setEnabled(true);
    busyButtons_.erase(busy);
  }
}
