#pragma once
// A window's own jobs on the main window's device thread. Each result comes
// back to the function given with its job; the main window's pages leave
// these jobs alone. A job dropped unrun, or one that ran for a port since
// closed, comes back as lost: its answer belongs to a line that is gone.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>

#include "app/core/device_thread.h"

namespace zorit::ui {
class DeviceResults;
}

namespace zorit::ui {

// What a job's result means to a window that waited on it.
struct JobAnswer {
  const DeviceJobResult* result = nullptr;
  // Empty when the job ran on the port that is open; else why the answer
  // cannot be taken: the port was disconnected or the line was lost.
  QString lost;

  bool Lost() const { return !lost.isEmpty(); }
};

class DeviceJobs : public QObject {
  Q_OBJECT
 public:
  using Done = std::function<void(const JobAnswer& answer)>;

  DeviceJobs(DeviceResults& results, QObject* parent);

  // Queues the job behind all others; done runs on this thread with its
  // answer, unless Forget came first.
  void Submit(DeviceJob job, Done done);
  // The answers still to come are dropped unseen.
  void Forget() { waiting_.clear(); }
  bool Waiting() const { return !waiting_.empty(); }
  bool PortOpen() const { return device_.PortOpen(); }

 private:
  void Take(const DeviceJobResult& result);

  DeviceThread& device_;
  std::map<std::uint64_t, Done> waiting_;
  // Ids of jobs answered without being queued count down from the top, so
  // they never meet the device thread's, which count up from 1.
  std::uint64_t nextUnsent_ = ~std::uint64_t{0};
};

}  // namespace zorit::ui
