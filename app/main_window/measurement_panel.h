#pragma once
// The measurement panel: both channels' live blocks in their tables, read by
// a poll on a press of "Считать" and, while the box is ticked, once a
// second (see core/poller.h). Each channel's table changes when its own
// exchange has come back; the label ends with channel 2's outcome.

#include <QObject>
#include <array>

class QCheckBox;
class QLabel;
class QPushButton;

namespace zorit::ui {

class Connection;
class DeviceResults;
class Poller;
class ValueListEditor;
struct MeasurementRead;
struct OpenedPort;

class MeasurementPanel : public QObject {
  Q_OBJECT
 public:
  struct Widgets {
    QCheckBox* CheckBoxReadMeas;
    QPushButton* ButtonGetMeas;
    std::array<ValueListEditor*, 2> grids;
    QLabel* LabelModbusStat;
  };

  MeasurementPanel(const Widgets& widgets, DeviceResults& results, Poller& poller,
                   Connection& connection, QObject* parent);

 private:
  void CheckBoxReadMeasClick();
  void ButtonGetMeasClick();
  void ShowMeasurement(const MeasurementRead& read);
  void ClearForAnotherPort(const OpenedPort& port);

  Widgets widgets_;
  Poller& poller_;
};

}  // namespace zorit::ui
