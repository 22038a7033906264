// The calibration page: six buttons, each sending one calibration command to
// one channel. The device tells the calibration by the register written; the
// value written is always the same.

#include <array>
#include <cstddef>
#include <cstdint>

#include "app/Unit1.h"
#include "app/exchange_status.h"
#include "app/panel_extras.h"
#include "device/register_map.h"

namespace {

// One row per button: the command register the click writes, and the status
// label of the button's channel.
struct CalibrationRow {
  using StatusLabel = decltype(Ui_TForm1::LabelCalibModbusStat);
  std::uint8_t registerAddress;
  StatusLabel Ui_TForm1::*label;
};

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
    {ChannelRegister(0, zorit::kCalZeroCommandRegister), &Ui_TForm1::LabelCalibModbusStat},
    {ChannelRegister(0, zorit::kCalValueCommandRegister), &Ui_TForm1::LabelCalibModbusStat},
    {ChannelRegister(0, zorit::kCalValue2CommandRegister), &Ui_TForm1::LabelCalibModbusStat},
    {ChannelRegister(1, zorit::kCalZeroCommandRegister), &Ui_TForm1::LabelCalibModbusStat2},
    {ChannelRegister(1, zorit::kCalValueCommandRegister), &Ui_TForm1::LabelCalibModbusStat2},
    {ChannelRegister(1, zorit::kCalValue2CommandRegister), &Ui_TForm1::LabelCalibModbusStat2},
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

// The label changes only once the outcome is known; the command is sent once,
// with no confirmation and no read-back.
void TForm1::SendCalibration(std::size_t button) {
  const CalibrationRow& row = kCalibrationRows[button];
  zorit::ExchangeRecord record;
  const int status = zorit::WriteCommandRegister(zorit::PortHandle, zorit::kCalibrationCommandValue,
                                                 row.registerAddress, &record);
  extras_->Journal(zorit::ui::CalibrationExchange(row.registerAddress), record);
  zorit::ui::ShowExchangeStatus(*(this->*row.label), status);
}
