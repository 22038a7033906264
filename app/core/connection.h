#pragma once
// The connection to the device, in one explicit state that this object alone
// changes and announces: the window's buttons, label, tooltip and panels
// and the polling follow its changes.
//
// A lost line (the USB adapter pulled, the port failing under the panel)
// releases the port at once, so the adapter plugged back comes up under its
// old name, and the port is looked for once a second until it opens again.
// Only the same port is taken back (its stable name, or the same device node
// under the old name), and only once the device answered a read: another
// program's terminal that took the old name is neither written to nor
// changed. Connecting or disconnecting by hand ends the search. The device
// thread looks at the line after every job, and on the watch timer's tick
// when it has nothing else to do; the search's attempts run there too.

#include <QObject>
#include <QString>
#include <QTimer>
#include <string>

#include "link/serial_port.h"

namespace zorit::ui {

class DeviceResults;
class DeviceThread;
struct PortAnswer;

enum class ConnectionState {
  Disconnected,   // at start, and after "Отключить"
  Connecting,     // "Подключить" pressed, the port not yet open
  Connected,      // the port open
  LostSearching,  // the line lost under the panel, the port looked for
  Failed,         // the port did not open
};

// A port opened for a connect by hand or taken back by the search.
struct OpenedPort {
  std::string name;      // the name it goes by now
  std::string previous;  // the port open or looked for before; empty at the first connect
  bool reopened = false;
};

class Connection : public QObject {
  Q_OBJECT
 public:
  Connection(DeviceResults& results, QObject* parent);

  ConnectionState State() const { return state_; }
  // The port open now, or lost and looked for; otherwise the last one that
  // was (a connect on its way changes it only once its port opened).
  const std::string& PortPath() const { return portPath_; }
  // Why the state is what it is (a refused port, a lost line and the
  // search's last attempt); empty when there is nothing to tell.
  const QString& Reason() const { return reason_; }

  // Opens path, after releasing the port open now. stableFolder: where
  // adapters' stable names are looked for; empty for the system's place.
  void Connect(const std::string& path, const std::string& stableFolder);
  void Disconnect();
  // At the window's close: the port is released once the exchange in flight
  // has ended (a failed one within 600 ms, or up to 1.8 s while the device
  // answers late), and nothing queued behind it is sent.
  void CloseAndWait();

 signals:
  void StateChanged(zorit::ui::ConnectionState state);
  void ReasonChanged(const QString& reason);
  // Sent before the change to Connected.
  void PortOpened(const zorit::ui::OpenedPort& port);

 private:
  void TakeAnswer(const PortAnswer& answer);
  void ConnectFinished(const PortAnswer& answer);
  void ReopenFinished(const PortAnswer& answer);
  void LoseLine(LineLoss loss);
  void BecomeConnected(const std::string& name, bool reopened);
  // Stops watching and searching, drops what is queued and closes the port
  // once the exchange in flight ended.
  void ReleasePort();
  void SetState(ConnectionState state);
  void SetReason(const QString& reason);

  DeviceResults& results_;
  DeviceThread& device_;
  QTimer TimerLineWatch;
  QTimer TimerPortSearch;
  ConnectionState state_ = ConnectionState::Disconnected;
  std::string portPath_;
  QString reason_;
  // Why the line was lost, shown while the port is looked for.
  QString lossReason_;
};

}  // namespace zorit::ui
