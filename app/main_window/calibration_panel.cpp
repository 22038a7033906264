// The calibration page: six buttons, each sending one calibration command to
// one channel. The device tells the calibration by the register written; the
// value written is always the same.

#include <array>
#include <cstddef>

#include "app/main_window/Unit1.h"
#include "app/main_window/calibration_point_row.h"
#include "app/main_window/exchange_status.h"
#include "session/calibrations.h"

namespace {

// One row per button: the channel and the calibration it starts.
struct CalibrationButtonRow {
  int channel;
  const zorit::Calibration& (*calibration)();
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
    {1, zorit::CalZero},
    {1, zorit::CalValue},
    {1, zorit::CalValue2},
    {2, zorit::CalZero},
    {2, zorit::CalValue},
    {2, zorit::CalValue2},
}};

}  // namespace

void TForm1::ButtonCalZeroClick(QObject* Sender) {
  SendCalibration(Sender, kCalZero);
}

void TForm1::ButtonCalValueClick(QObject* Sender) {
  SendCalibration(Sender, kCalValue);
}

void TForm1::ButtonCalValue2Click(QObject* Sender) {
  SendCalibration(Sender, kCalValue2);
}

void TForm1::ButtonCalZero2Click(QObject* Sender) {
  SendCalibration(Sender, kCalZero2);
}

void TForm1::ButtonCalValue21Click(QObject* Sender) {
  SendCalibration(Sender, kCalValue21);
}

void TForm1::ButtonCalValue22Click(QObject* Sender) {
  SendCalibration(Sender, kCalValue22);
}

// The command is sent once, with no confirmation; the session reads the
// channel's block back as soon as the device took it.
void TForm1::SendCalibration(QObject* sender, std::size_t button) {
  const CalibrationButtonRow& row = kCalibrationButtons[button];
  SubmitFromButton(sender, zorit::ui::DeviceJob::Calibrate(row.channel, row.calibration()));
}

// The label changes only once the outcome is known and reports the command
// alone; of the block read back only the new point goes into its row.
void TForm1::ShowCalibration(const zorit::ui::DeviceJobResult& result) {
  const int channel = result.job.channel;
  zorit::ui::ShowExchangeStatus(channel == 1 ? *LabelCalibModbusStat : *LabelCalibModbusStat2,
                                result.outcome.status);
  if (result.outcome.Ok()) {
    zorit::ui::ShowCalibrationPoint(*ParamGrid(channel), result.job.calibration, result.params);
  }
}
