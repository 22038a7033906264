#pragma once
// Polling: one poll reads both channels' live blocks, on a press of the
// button, once when polling is switched on, and on every tick of the poll
// timer while it stays on. A poll asked for while one is still running is
// skipped, never queued behind it: the one running shows the same.
//
// Polling follows the connection: it stops when the line is lost and
// resumes once the port is back, whether the search took it back or the
// technician connected again; "Отключить" forgets that it was on.

#include <QObject>
#include <QTimer>
#include <cstdint>

namespace zorit::ui {

class Connection;
class DeviceResults;
class DeviceThread;
enum class ConnectionState;

class Poller : public QObject {
  Q_OBJECT
 public:
  Poller(DeviceResults& results, Connection& connection, QObject* parent);

  bool On() const { return on_; }
  // On: one poll at once, then one a second.
  void SetOn(bool on);
  // Channel 1, then channel 2, unless a poll is running.
  void PollOnce();

 signals:
  void OnChanged(bool on);

 private:
  void FollowConnection(ConnectionState state);

  DeviceThread& device_;
  QTimer TimerGetMeas;
  bool on_ = false;
  // Whether polling was on when the line was lost, to resume it at the next
  // connect.
  bool resume_ = false;
  // A poll runs from its first channel's job to its last one's result.
  bool running_ = false;
  std::uint64_t lastJob_ = 0;
};

}  // namespace zorit::ui
