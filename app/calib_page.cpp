// The calibration page: six buttons, each sending one calibration command to
// one channel. The device tells the calibration by the register written; the
// value written is always the same. A calibration the device took changes
// one calibration point of the channel's parameter block, and the table must
// show it: a later write of the table would otherwise put the old point back.

#include <array>
#include <cstddef>

#include "app/Unit1.h"
#include "app/decimal_separator.h"
#include "app/exchange_status.h"
#include "app/ui/value_list_editor.h"
#include "device/block_fields.h"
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

// The parameter table's row (from 1) that shows the point a calibration sets.
int PointRow(const zorit::Calibration& calibration) {
  return static_cast<int>(zorit::RowOfField(zorit::ParamRows(), calibration.pointField)) + 1;
}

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
  zorit::ui::DeviceJob calibrate;
  calibrate.kind = zorit::ui::DeviceJob::Kind::Calibrate;
  calibrate.channel = row.channel;
  calibrate.calibration = row.calibration();
  SubmitFromButton(sender, std::move(calibrate));
}

// The label changes only once the outcome is known and reports the command
// alone. Of the block read back only the new point goes into its row; every
// other row keeps what it shows, typed edits included. When the read back
// failed the row is emptied: it no longer knows the device's point, and an
// empty row stops a write with the usual conversion error instead of sending
// the old point back.
void TForm1::ShowCalibration(const zorit::ui::DeviceJobResult& result) {
  const int channel = result.job.channel;
  zorit::ui::ShowExchangeStatus(channel == 1 ? *LabelCalibModbusStat : *LabelCalibModbusStat2,
                                result.outcome.status);
  if (!result.outcome.Ok()) {
    return;
  }
  const zorit::Calibration& calibration = result.job.calibration;
  const int pointRow = PointRow(calibration);
  zorit::ui::ValueListEditor& grid = *ParamGrid(channel);
  if (!result.params) {
    grid.SetValue(pointRow, QString());
    return;
  }
  const zorit::FieldSpec& field = zorit::ParamRows()[static_cast<std::size_t>(pointRow - 1)];
  grid.SetValue(pointRow, QString::fromStdString(zorit::FieldText(
                              *result.params, field, zorit::ui::UserDecimalSeparator())));
}
