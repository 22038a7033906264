#pragma once
// The live reading of one channel while the guide waits on it: read once a
// second through the window's device thread, and judged by the steadiness
// rule of the trend. A failed read is a gap, as in the trend; a lost line
// ends the watch.

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "app/trend/trend_history.h"
#include "device/meas_block.h"
#include "device/steadiness.h"

namespace zorit::ui {

class DeviceJobs;

class ReadingWatch : public QObject {
  Q_OBJECT
 public:
  ReadingWatch(DeviceJobs& jobs, QObject* parent);

  // Reads the channel (1 or 2) at once and then once a second, with no
  // history yet.
  void Start(int channel);
  void Stop();
  bool Running() const { return timer_.isActive(); }
  // Forgets the readings so far: the device's reading after a calibration
  // is judged only on what came after it.
  void Forget();

  // The newest good reading's block; nothing before the first one, or
  // after a read failed.
  const std::optional<MeasBlock>& Latest() const { return latest_; }
  // The readings the steadiness rule needs to judge a window, oldest first.
  std::vector<TrendPoint> Recent(std::chrono::milliseconds window) const;

 signals:
  // A read came back, good or failed.
  void Read();
  // The port was disconnected or the line lost: the watch has stopped.
  void Lost(const QString& why);

 private:
  void ReadNow();

  DeviceJobs& jobs_;
  QTimer timer_;
  int channel_ = 1;
  bool reading_ = false;
  // Counts the histories forgotten.
  unsigned epoch_ = 0;
  std::unique_ptr<TrendHistory> history_;
  std::optional<MeasBlock> latest_;
};

}  // namespace zorit::ui
