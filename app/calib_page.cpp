// The calibration page: six buttons, each sending one calibration command to
// one channel. The device tells the calibration by the register written; the
// value written is always the same. A calibration the device took changes
// one calibration point of the channel's parameter block, and the table must
// show it: a later write of the table would otherwise put the old point back.

#include <array>
#include <cstddef>
#include <cstdint>

#include "app/Unit1.h"
#include "app/decimal_separator.h"
#include "app/exchange_status.h"
#include "app/panel_extras.h"
#include "app/ui/value_list_editor.h"
#include "device/block_fields.h"
#include "device/register_map.h"

namespace {

// One row per button: the channel, the command register the click writes,
// the parameter table row showing the calibration point the command takes,
// and the status label of the button's channel.
struct CalibrationRow {
  using StatusLabel = decltype(Ui_TForm1::LabelCalibModbusStat);
  std::size_t channel;
  std::uint16_t commandRegister;
  int pointRow;
  StatusLabel Ui_TForm1::*label;
};

// Rows 13 to 15 of a parameter table: the ADC values of the zero point and
// of the two calibration values.
constexpr int kCalZeroRow = 13;
constexpr int kCalValueRow = 14;
constexpr int kCalValue2Row = 15;

// Every register of the map fits in one byte; the request's high address
// byte is always 0.
constexpr std::uint8_t ChannelRegister(std::size_t channel, std::uint16_t blockRegister) {
  return static_cast<std::uint8_t>(zorit::ChannelBase[channel] + blockRegister);
}

enum CalibrationButton : std::size_t {
  kCalZero,
  kCalValue,
  kCalValue2,
  kCalZero2,
  kCalValue21,
  kCalValue22,
};

constexpr std::array<CalibrationRow, 6> kCalibrationRows = {{
    {0, zorit::kCalZeroCommandRegister, kCalZeroRow, &Ui_TForm1::LabelCalibModbusStat},
    {0, zorit::kCalValueCommandRegister, kCalValueRow, &Ui_TForm1::LabelCalibModbusStat},
    {0, zorit::kCalValue2CommandRegister, kCalValue2Row, &Ui_TForm1::LabelCalibModbusStat},
    {1, zorit::kCalZeroCommandRegister, kCalZeroRow, &Ui_TForm1::LabelCalibModbusStat2},
    {1, zorit::kCalValueCommandRegister, kCalValueRow, &Ui_TForm1::LabelCalibModbusStat2},
    {1, zorit::kCalValue2CommandRegister, kCalValue2Row, &Ui_TForm1::LabelCalibModbusStat2},
}};

}  // namespace

void TForm1::ButtonCalZeroClick(QObject*) {
  SendCalibration(kCalZero);
}

void TForm1::ButtonCalValueClick(QObject*) {
  SendCalibration(kCalValue);
}

void TForm1::ButtonCalValue2Click(QObject*) {
  SendCalibration(kCalValue2);
}

void TForm1::ButtonCalZero2Click(QObject*) {
  SendCalibration(kCalZero2);
}

void TForm1::ButtonCalValue21Click(QObject*) {
  SendCalibration(kCalValue21);
}

void TForm1::ButtonCalValue22Click(QObject*) {
  SendCalibration(kCalValue22);
}

// The label changes only once the outcome is known and reports the command
// alone; the command is sent once, with no confirmation.
void TForm1::SendCalibration(std::size_t button) {
  const CalibrationRow& row = kCalibrationRows[button];
  const std::uint8_t commandRegister = ChannelRegister(row.channel, row.commandRegister);
  zorit::ExchangeRecord record;
  const int status = zorit::WriteCommandRegister(zorit::PortHandle, zorit::kCalibrationCommandValue,
                                                 commandRegister, &record);
  extras_->Journal(zorit::ui::CalibrationExchange(commandRegister), record);
  zorit::ui::ShowExchangeStatus(*(this->*row.label), status);
  if (status == zorit::kReplyOk) {
    ShowNewCalibrationPoint({ParamGrid(row.channel), zorit::ChannelBase[row.channel]},
                            row.pointRow);
  }
}

// Reads the channel's block back and puts only the new point into its row;
// every other row keeps what it shows, typed edits included. When the read
// fails the row is emptied: it no longer knows the device's point, and an
// empty row stops a write with the usual conversion error instead of sending
// the old point back.
void TForm1::ShowNewCalibrationPoint(const ChannelTable& channel, int pointRow) {
  zorit::ReplyBuffer reply{};
  zorit::ExchangeRecord record;
  const int status = zorit::ReadParamBlock(zorit::PortHandle, reply, channel.base, &record);
  extras_->Journal(zorit::ui::ParamReadExchange(channel.base), record);
  if (status != zorit::kReplyOk) {
    channel.grid->SetValue(pointRow, QString());
    return;
  }
  const auto block = zorit::ui::ReplyData(reply, zorit::kParamImageBytes);
  const zorit::FieldSpec& field = zorit::ParamRows()[static_cast<std::size_t>(pointRow - 1)];
  channel.grid->SetValue(pointRow, QString::fromStdString(zorit::FieldText(
                                       block, field, zorit::ui::UserDecimalSeparator())));
}
