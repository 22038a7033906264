#pragma once
// The panel's one window. Its controls come from Unit1.ui and carry the names
// used throughout the handlers; all behaviour lies in the event handlers.

#include <QButtonGroup>
#include <QTimer>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/modbus_rtu.h"
#include "ui_Unit1.h"

class QCloseEvent;

namespace zorit::ui {
class PanelExtras;
class ValueListEditor;
}  // namespace zorit::ui

class TForm1 : public QWidget, private Ui_TForm1 {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Connection panel.
  void SpeedButtonConnectClick(QObject* Sender);
  void SpeedButtonDisconnectClick(QObject* Sender);
  void FormClose(QObject* Sender);
  void FormCreate(QObject* Sender);
  void RunDisconnectSteps();
  // The connected state after a port opened into PortHandle from path.
  void ShowConnected(const std::string& path);

  // A lost line (lost_line.cpp): the port hung up under the panel; it is
  // released and looked for again once a second until it opens or the
  // technician connects or disconnects.
  void TimerLineWatchTimer(QObject* Sender);
  void TimerPortSearchTimer(QObject* Sender);
  void LoseLine(zorit::LineLoss loss);
  void EndPortSearch();

  // Measurement pages and polling.
  void CheckBoxReadMeasClick(QObject* Sender);
  void ButtonGetMeasClick(QObject* Sender);
  void TimerGetMeasTimer(QObject* Sender);

  // Parameter pages.
  void ButtonReadClick(QObject* Sender);
  void ButtonWriteClick(QObject* Sender);
  void Button3Click(QObject* Sender);
  void Button2Click(QObject* Sender);

  // Calibration commands.
  void ButtonCalZeroClick(QObject* Sender);
  void ButtonCalValueClick(QObject* Sender);
  void ButtonCalValue2Click(QObject* Sender);
  void ButtonCalZero2Click(QObject* Sender);
  void ButtonCalValue21Click(QObject* Sender);
  void ButtonCalValue22Click(QObject* Sender);

  // What one channel's page needs: the two channels differ only in these.
  struct ChannelTable {
    zorit::ui::ValueListEditor* grid;
    std::uint16_t base;
  };
  void ReadParams(const ChannelTable& channel);
  void WriteParams(const ChannelTable& channel);
  void PollChannel(const ChannelTable& channel, zorit::ReplyBuffer& reply);
  // button: the calibration button's row in the page's command table.
  void SendCalibration(std::size_t button);
  void ShowNewCalibrationPoint(const ChannelTable& channel, int pointRow);
  // The parameter table of channel 0 or 1.
  zorit::ui::ValueListEditor* ParamGrid(std::size_t channel) const;

  void ConnectHandlers();

  // Start-up settings that the stored layout cannot carry.
  void SetUpWindow();
  void SetUpGrids();
  void SetUpSpeedButtons();
  void SetUpTimer();
  void SetWorkingPanelsEnabled(bool enabled);

  QButtonGroup speedButtons_;
  QTimer TimerGetMeas;
  QTimer TimerLineWatch;
  QTimer TimerPortSearch;
  // The path of the port open now, or of the lost one being looked for.
  std::string portPath_;
  // Whether polling was on when the line was lost, to resume it.
  bool pollingWhenLost_ = false;
  // The trend, the exchange log, the recording and the parameter files.
  zorit::ui::PanelExtras* extras_ = nullptr;
};
