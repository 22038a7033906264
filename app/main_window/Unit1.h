#pragma once
// The panel's one window. Its controls come from Unit1.ui and carry the names
// used throughout the handlers; all behaviour lies in the event handlers.

#include <QButtonGroup>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/core/device_thread.h"
#include "ui_Unit1.h"

class QAbstractButton;
class QCloseEvent;

namespace zorit::ui {
class ConnectionTooltip;
class PanelExtras;
class ValueListEditor;
}  // namespace zorit::ui

class TForm1 : public QWidget, private Ui_TForm1 {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The device session's thread: whether it holds a port, whether any job
  // is still to come back.
  const zorit::ui::DeviceThread& Device() const { return device_; }

  // Connects to port at start, as "Подключить" with port typed into the
  // box; port is used for this run only and is not remembered for the next.
  void ConnectAtStart(const QString& port);
  // Where the stable names of USB adapters are looked for at connect, when
  // not where the system keeps them (tests keep them in a folder of their own).
  void LookForStableNamesIn(const std::string& folder) { stableNameFolder_ = folder; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Connection panel.
  void SpeedButtonConnectClick(QObject* Sender);
  void SpeedButtonDisconnectClick(QObject* Sender);
  void FormClose(QObject* Sender);
  void FormCreate(QObject* Sender);
  void RunDisconnectSteps();
  // The connected state after the session opened the port at path.
  void ShowConnected(const std::string& path);
  void ConnectFinished(const zorit::ui::DeviceJobResult& result);
  void ClearMeasurements();

  // A lost line (lost_line.cpp): the port hung up under the panel; it is
  // released and looked for again once a second until it opens or the
  // technician connects or disconnects.
  void TimerLineWatchTimer(QObject* Sender);
  void TimerPortSearchTimer(QObject* Sender);
  void LoseLine(zorit::LineLoss loss);
  // Why a connect to path failed, in the label's tooltip.
  void ShowConnectFailure(const std::string& path, zorit::OpenRefusal refusal);
  void EndPortSearch();
  void ReopenFinished(const zorit::ui::DeviceJobResult& result);
  // Polling goes on once a lost port is back, whether the search took it
  // back or the technician connected again, if it was on when the line was
  // lost.
  void ResumePolling();

  // Every job's result comes back here, on the window's thread. Its
  // exchanges go to the exchange log; only a job not cancelled since it was
  // submitted changes what the window shows.
  void DeviceJobFinished(const zorit::ui::DeviceJobResult& result);
  // What a job of the pages' own shows on them.
  void ShowJobResult(const zorit::ui::DeviceJobResult& result);
  // A job started by a button, which stays disabled until its result is
  // shown, so a double click never sends twice.
  void SubmitFromButton(QObject* button, zorit::ui::DeviceJob job);
  void ReleaseButton(std::uint64_t jobId);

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

  // The two channels (1 and 2) differ only in their tables and labels.
  void ReadParams(QObject* button, int channel);
  void WriteParams(QObject* button, int channel);
  void ShowMeasurement(const zorit::ui::DeviceJobResult& result);
  void ShowParams(const zorit::ui::DeviceJobResult& result);
  void ShowParamWrite(const zorit::ui::DeviceJobResult& result);
  // button: the calibration button's row in the page's command table.
  void SendCalibration(QObject* sender, std::size_t button);
  void ShowCalibration(const zorit::ui::DeviceJobResult& result);
  zorit::ui::ValueListEditor* MeasGrid(int channel) const;
  zorit::ui::ValueListEditor* ParamGrid(int channel) const;
  // What "Записать" sends for the table's texts: see paramsRead_.
  zorit::ParamImage ParamImageToWrite(int channel) const;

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
  // Whether polling was on when the line was lost, to resume it at the next
  // connect; a disconnect by hand forgets it.
  bool pollingWhenLost_ = false;
  // The port box's text of the connect on its way, remembered once it opens
  // unless it came from the command line.
  QString portTyped_;
  bool portFromCommandLine_ = false;
  bool rememberPortTyped_ = true;
  std::string stableNameFolder_;
  // Why the line was lost, shown while the port is looked for.
  QString lossReason_;
  bool connected_ = false;
  // A poll runs from its first channel's job to its last one's result; a
  // tick meanwhile is skipped.
  bool pollRunning_ = false;
  std::uint64_t pollLastJob_ = 0;
  // Each channel's block as its last good read brought it, with the texts
  // the read put into the table. A row whose text is still the one shown
  // is written back with the registers read, not converted from its text,
  // which shows a float only to its mask's digits: a write never changes
  // what the technician did not. A row typed over (or loaded from a file
  // with another text) converts as typed.
  struct ParamsRead {
    zorit::ParamImage image{};
    std::array<std::string, 15> texts;
  };
  std::array<std::optional<ParamsRead>, 2> paramsRead_;
  // The buttons disabled while their job runs, by job.
  std::map<std::uint64_t, QAbstractButton*> busyButtons_;
  // The reason for the connection's state and the recording, together.
  std::unique_ptr<zorit::ui::ConnectionTooltip> connectionTooltip_;
  // Declared last so it goes first: its destructor releases the port while
  // everything its results reach still stands.
  zorit::ui::DeviceThread device_;
  // The trend, the exchange log, the recording and the parameter files.
  zorit::ui::PanelExtras* extras_ = nullptr;
};
