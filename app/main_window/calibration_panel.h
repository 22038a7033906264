#pragma once
// The calibration panel: six buttons, each sending one calibration command
// to one channel. The device tells the calibration by the register written;
// the value written is always the same.

#include <QObject>
#include <array>
#include <cstddef>

class QLabel;
class QPushButton;

namespace zorit::ui {

class ButtonJobs;
class DeviceResults;
class ValueListEditor;
struct CalibrationDone;

class CalibrationPanel : public QObject {
  Q_OBJECT
 public:
  struct Widgets {
    // In the order of the buttons' rows: channel 1's zero, span and second
    // span, then channel 2's.
    std::array<QPushButton*, 6> buttons;
    std::array<QLabel*, 2> labels;  // LabelCalibModbusStat, LabelCalibModbusStat2
    std::array<ValueListEditor*, 2> paramGrids;
  };

  CalibrationPanel(const Widgets& widgets, DeviceResults& results, ButtonJobs& jobs,
                   QObject* parent);

 private:
  void ButtonCalZeroClick();
  void ButtonCalValueClick();
  void ButtonCalValue2Click();
  void ButtonCalZero2Click();
  void ButtonCalValue21Click();
  void ButtonCalValue22Click();
  // button: the calibration button's row in the page's command table.
  void SendCalibration(std::size_t button);
  void ShowCalibration(const CalibrationDone& done);

  Widgets widgets_;
  ButtonJobs& jobs_;
};

}  // namespace zorit::ui
