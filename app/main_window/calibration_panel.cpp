#include "app/main_window/calibration_panel.h"

#include <QPushButton>

#include "app/core/device_results.h"
#include "app/main_window/button_jobs.h"
#include "app/main_window/calibration_point_row.h"
#include "app/main_window/exchange_status.h"
#include "app/support/guarded_handler.h"
#include "session/calibrations.h"

namespace zorit::ui {
namespace {

// One row per button: the channel and the calibration it starts.
struct CalibrationButtonRow {
  int channel;
  const Calibration& (*calibration)();
};

enum CalibrationButton : std::size_t {
  kCalZero,
  kCalValue,
  kCalValue2,
  kCalZero2,
  kCalValue21,
  kCalValue22,
};

constexpr std::array<CalibrationButtonRow, 6> kCalibrationButtons = {{
    {1, CalZero},
    {1, CalValue},
    {1, CalValue2},
    {2, CalZero},
    {2, CalValue},
    {2, CalValue2},
}};

}  // namespace

CalibrationPanel::CalibrationPanel(const Widgets& widgets, DeviceResults& results, ButtonJobs& jobs,
                                   QObject* parent)
    : QObject(parent), widgets_(widgets), jobs_(jobs) {
  const std::array<void (CalibrationPanel::*)(), 6> handlers = {
      &CalibrationPanel::ButtonCalZeroClick,    &CalibrationPanel::ButtonCalValueClick,
      &CalibrationPanel::ButtonCalValue2Click,  &CalibrationPanel::ButtonCalZero2Click,
      &CalibrationPanel::ButtonCalValue21Click, &CalibrationPanel::ButtonCalValue22Click,
  };
  for (std::size_t button = 0; button < handlers.size(); ++button) {
    OnSignal(widgets_.buttons[button], &QPushButton::clicked, this,
             [this, handler = handlers[button]] { (this->*handler)(); });
  }
  connect(&results, &DeviceResults::CalibrationFinished, this,
          [this](const CalibrationDone& done) { ShowCalibration(done); });
}

void CalibrationPanel::ButtonCalZeroClick() {
  SendCalibration(kCalZero);
}

void CalibrationPanel::ButtonCalValueClick() {
  SendCalibration(kCalValue);
}

void CalibrationPanel::ButtonCalValue2Click() {
  SendCalibration(kCalValue2);
}

void CalibrationPanel::ButtonCalZero2Click() {
  SendCalibration(kCalZero2);
}

void CalibrationPanel::ButtonCalValue21Click() {
  SendCalibration(kCalValue21);
}

void CalibrationPanel::ButtonCalValue22Click() {
  SendCalibration(kCalValue22);
}

// The command is sent once, with no confirmation; the session reads the
// channel's block back as soon as the device took it.
void CalibrationPanel::SendCalibration(std::size_t button) {
  const CalibrationButtonRow& row = kCalibrationButtons[button];
  jobs_.Submit(widgets_.buttons[button], DeviceJob::Calibrate(row.channel, row.calibration()));
}

// The label changes only once the outcome is known and reports the command
// alone; of the block read back only the new point goes into its row.
void CalibrationPanel::ShowCalibration(const CalibrationDone& done) {
  const auto index = static_cast<std::size_t>(done.channel - 1);
  ShowExchangeStatus(*widgets_.labels[index], done.status);
  if (done.status == kReplyOk) {
    ShowCalibrationPoint(*widgets_.paramGrids[index], done.calibration, done.readBack);
  }
}

}  // namespace zorit::ui
