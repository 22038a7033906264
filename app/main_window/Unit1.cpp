#include "app/main_window/Unit1.h"

#include <QCloseEvent>
#include <QFont>
#include <QPoint>
#include <span>

#include "app/calibration/calibration_extras.h"
#include "app/core/connection.h"
#include "app/core/connection_texts.h"
#include "app/core/connection_tooltip.h"
#include "app/core/device_results.h"
#include "app/core/poller.h"
#include "app/core/port_list.h"
#include "app/core/remembered_port.h"
#include "app/main_window/button_jobs.h"
#include "app/main_window/calibration_panel.h"
#include "app/main_window/extra_windows.h"
#include "app/main_window/measurement_panel.h"
#include "app/main_window/parameter_panel.h"
#include "app/support/error_box.h"
#include "app/support/guarded_handler.h"
#include "app/widgets/panel_frame_style.h"
#include "app/widgets/value_list_editor.h"
#include "device/block_fields.h"

namespace {

constexpr QPoint kWindowPosition{234, 36};

struct ColumnWidths {
  int key;
  int value;
};
constexpr ColumnWidths kParamColumns{104, 83};
constexpr ColumnWidths kMeasColumns{121, 66};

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
  zorit::ui::OnSignal(sender, signal, form, [form, sender, handler] { (form->*handler)(sender); });
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  SubstituteDialogFont();
  setupUi(this);
  SetUpWindow();
  SetUpGrids();
  ComboBoxComPort->PreferPort(zorit::ui::RememberedPort());
  SetUpSpeedButtons();
  connectionTooltip_ = std::make_unique<zorit::ui::ConnectionTooltip>(*LabelConnStat);
  CreatePanels();
  ConnectHandlers();
  zorit::ui::Guarded([this] { FormCreate(this); });
}

TForm1::~TForm1() = default;

void TForm1::SetUpWindow() {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  move(kWindowPosition);
  // One style for the four panels, owned by the window.
  auto* panelStyle = new zorit::ui::PanelFrameStyle;
  panelStyle->setParent(this);
  for (QGroupBox* panel : {GroupBoxConnect, GroupBoxMeas, GroupBoxParam, GroupBoxCal}) {
    panel->setStyle(panelStyle);
  }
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

// The route of every result: the device thread to the results, which each
// part below connects to for what it shows.
void TForm1::CreatePanels() {
  using namespace zorit::ui;
  results_ = new DeviceResults(device_, this);
  connection_ = new Connection(*results_, this);
  poller_ = new Poller(*results_, *connection_, this);
  auto* buttonJobs = new ButtonJobs(*results_, this);
  new MeasurementPanel({CheckBoxReadMeas,
                        ButtonGetMeas,
                        {ValueListEditorMeas, ValueListEditorMeas2},
                        LabelModbusStat},
                       *results_, *poller_, *connection_, this);
  new ParameterPanel({ButtonRead,
                      ButtonWrite,
                      Button3,
                      Button2,
                      {ValueListEditorParam, ValueListEditorParam2},
                      LabelModbusStat},
                     *results_, *buttonJobs, this);
  new CalibrationPanel({{ButtonCalZero, ButtonCalValue, ButtonCalValue2, ButtonCalZero2,
                         ButtonCalValue21, ButtonCalValue22},
                        {LabelCalibModbusStat, LabelCalibModbusStat2},
                        {ValueListEditorParam, ValueListEditorParam2}},
                       *results_, *buttonJobs, this);
  auto* extras = new ExtraWindows(
      *this, *results_,
      {{ValueListEditorMeas, ValueListEditorMeas2}, {ValueListEditorParam, ValueListEditorParam2}});
  connect(&extras->Recorder(), &PollRecording::Changed, this,
          [this](const QString& path) { connectionTooltip_->SetRecording(path); });
  auto* calibration = new CalibrationExtras(*this, *results_,
                                            {*GroupBoxCal,
                                             {ValueListEditorMeas, ValueListEditorMeas2},
                                             {ValueListEditorParam, ValueListEditorParam2}});
  connect(calibration, &CalibrationExtras::DeviceTagChanged, extras, &ExtraWindows::SetDeviceTag);
}

void TForm1::ConnectHandlers() {
  Bind(this, SpeedButtonConnect, &QAbstractButton::clicked, &TForm1::SpeedButtonConnectClick);
  Bind(this, SpeedButtonDisconnect, &QAbstractButton::clicked, &TForm1::SpeedButtonDisconnectClick);
  connect(connection_, &zorit::ui::Connection::StateChanged, this,
          [this](zorit::ui::ConnectionState state) { ShowConnectionState(state); });
  connect(connection_, &zorit::ui::Connection::ReasonChanged, this,
          [this](const QString& reason) { connectionTooltip_->SetReason(reason); });
  connect(connection_, &zorit::ui::Connection::PortOpened, this,
          [this](const zorit::ui::OpenedPort& port) { TakeOpenedPort(port); });
}

void TForm1::closeEvent(QCloseEvent* event) {
  zorit::ui::Guarded([this] { FormClose(this); });
  QWidget::closeEvent(event);
}

void TForm1::FormCreate(QObject*) {}

// The window does not close before the port is released: the exchange in
// flight ends first, and nothing queued behind it is sent.
void TForm1::FormClose(QObject*) {
  connection_->CloseAndWait();
}

void TForm1::SpeedButtonConnectClick(QObject*) {
  if (!SpeedButtonConnect->isChecked()) {
    return;
  }
  portTyped_ = ComboBoxComPort->currentText();
  rememberPortTyped_ = !portFromCommandLine_;
  portFromCommandLine_ = false;
  connection_->Connect(zorit::ui::PortPathFromText(portTyped_), stableNameFolder_);
}

void TForm1::ConnectAtStart(const QString& port) {
  ComboBoxComPort->setEditText(port);
  portFromCommandLine_ = true;
  SpeedButtonConnect->click();
}

void TForm1::SpeedButtonDisconnectClick(QObject*) {
  if (SpeedButtonDisconnect->isChecked()) {
    connection_->Disconnect();
  }
}

// A connect by hand remembers the port as typed; the lost port taken back
// goes by the name it has now (the stable name of an adapter that came back
// under another device node), and the box says so, so the next "Подключить"
// finds it and not whatever took its old node.
void TForm1::TakeOpenedPort(const zorit::ui::OpenedPort& port) {
  if (!port.reopened) {
    if (rememberPortTyped_) zorit::ui::RememberPort(portTyped_);
  } else if (port.name != port.previous) {
    ComboBoxComPort->setEditText(QString::fromStdString(port.name));
  }
}

void TForm1::ShowConnectionState(zorit::ui::ConnectionState state) {
  using zorit::ui::ConnectionState;
  switch (state) {
    case ConnectionState::Connecting:
      // The label keeps what it said until the port answers.
      SpeedButtonConnect->setChecked(true);
      SetWorkingPanelsEnabled(false);
      return;
    case ConnectionState::Connected:
      SpeedButtonConnect->setChecked(true);
      LabelConnStat->setText(kConnectedText);
      SetWorkingPanelsEnabled(true);
      return;
    case ConnectionState::Disconnected:
      SpeedButtonDisconnect->setChecked(true);
      LabelConnStat->setText(kDisconnectedText);
      SetWorkingPanelsEnabled(false);
      return;
    case ConnectionState::LostSearching:
    case ConnectionState::Failed:
      SpeedButtonDisconnect->setChecked(true);
      LabelConnStat->setText(kConnectFailedText);
      SetWorkingPanelsEnabled(false);
      return;
  }
}

void TForm1::SetWorkingPanelsEnabled(bool enabled) {
  for (QGroupBox* panel : {GroupBoxMeas, GroupBoxParam, GroupBoxCal}) {
    panel->setEnabled(enabled);
  }
}
