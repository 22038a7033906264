#pragma once
// The panel's one window. Its controls come from Unit1.ui and carry the names
// used throughout the handlers. The window itself holds the connection
// panel; the other three panels, the connection's state, the polling and
// the windows beyond it are objects of their own that it makes and that
// each connect to the device results they show.

#include <QButtonGroup>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "app/core/device_thread.h"
#include "ui_Unit1.h"

class QCloseEvent;

namespace zorit::ui {
class Connection;
class ConnectionTooltip;
class DeviceResults;
class Poller;
enum class ConnectionState;
struct OpenedPort;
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
  // The buttons, the label and the working panels show the connection's state.
  void ShowConnectionState(zorit::ui::ConnectionState state);
  void TakeOpenedPort(const zorit::ui::OpenedPort& port);

  void ConnectHandlers();
  void CreatePanels();

  // Start-up settings that the stored layout cannot carry.
  void SetUpWindow();
  void SetUpGrids();
  void SetUpSpeedButtons();
  void SetWorkingPanelsEnabled(bool enabled);

  QButtonGroup speedButtons_;
  // The port box's text of the connect on its way, remembered once it opens
  // unless it came from the command line.
  QString portTyped_;
  bool portFromCommandLine_ = false;
  bool rememberPortTyped_ = true;
  std::string stableNameFolder_;
  // The reason for the connection's state and the recording, together.
  std::unique_ptr<zorit::ui::ConnectionTooltip> connectionTooltip_;
  // Declared last so it goes first: its destructor releases the port while
  // everything its results reach still stands.
  zorit::ui::DeviceThread device_;
  // Children of the window, made once the device thread stands.
  zorit::ui::DeviceResults* results_ = nullptr;
  zorit::ui::Connection* connection_ = nullptr;
  zorit::ui::Poller* poller_ = nullptr;
};
