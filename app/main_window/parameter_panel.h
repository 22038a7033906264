#pragma once
// The parameter panel: each channel's whole parameter block read into its
// table ("Прочитать"), and the table written back as one block
// ("Записать"): the rows typed over as their texts convert, the others as
// they were read. The button stays disabled until its result shows.

#include <QObject>
#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "device/param_block.h"

class QLabel;
class QPushButton;

namespace zorit::ui {

class ButtonJobs;
class DeviceResults;
class ValueListEditor;
struct ParamsRead;

class ParameterPanel : public QObject {
  Q_OBJECT
 public:
  struct Widgets {
    QPushButton* ButtonRead;   // channel 1
    QPushButton* ButtonWrite;  // channel 1
    QPushButton* Button3;      // channel 2's "Прочитать"
    QPushButton* Button2;      // channel 2's "Записать"
    std::array<ValueListEditor*, 2> grids;
    QLabel* LabelModbusStat;
  };

  ParameterPanel(const Widgets& widgets, DeviceResults& results, ButtonJobs& jobs, QObject* parent);

 private:
  void ButtonReadClick();
  void ButtonWriteClick();
  void Button3Click();
  void Button2Click();

  // The two channels (1 and 2) differ only in their tables and buttons.
  void ReadParams(QObject* button, int channel);
  void WriteParams(QObject* button, int channel);
  void ShowParams(const ParamsRead& read);
  ValueListEditor& Grid(int channel) const;
  // What "Записать" sends for the table's texts: see read_.
  ParamImage ParamImageToWrite(int channel) const;

  Widgets widgets_;
  ButtonJobs& jobs_;
  // Each channel's block as its last good read brought it, with the texts
  // the read put into the table. A row whose text is still the one shown
  // is written back with the registers read, not converted from its text,
  // which shows a float only to its mask's digits: a write never changes
  // what the technician did not. A row typed over (or loaded from a file
  // with another text) converts as typed.
  struct LastRead {
    ParamImage image{};
    std::array<std::string, 15> texts;
  };
  std::array<std::optional<LastRead>, 2> read_;
};

}  // namespace zorit::ui
