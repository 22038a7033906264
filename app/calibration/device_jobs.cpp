/*
 * Passes a window's jobs to the shared device thread and finds the function waiting for each
 * result by the job's id. Results whose id is not in waiting_, such as another window's or those
 * forgotten, are ignored. Jobs answered without being queued go through Take as well, so their
 * callers see an ordinary lost answer.
 */
#include "app/calibration/device_jobs.h"

#include <utility>

#include "app/core/device_results.h"
#include "app/support/error_box.h"

namespace zorit::ui {

DeviceJobs::DeviceJobs(DeviceResults& results, QObject* parent)
    : QObject(parent), device_(results.Thread()) {
  connect(&results, &DeviceResults::JobFinished, this,
          [this](const DeviceJobResult& result) { Guarded([&] { Take(result); }); });
}

// With no port open the job is not queued at all; its answer still comes
// later, from the event loop, as every other answer does.
void DeviceJobs::Submit(DeviceJob job, Done done) {
  job.forPages = false;
  if (!device_.PortOpen()) {
    const std::uint64_t id = nextUnsent_--;
    job.id = id;
    waiting_[id] = std::move(done);
    QMetaObject::invokeMethod(
        this,
        [this, job = std::move(job)] {
          DeviceJobResult result;
          result.job = job;
          result.cancelled = true;
          Guarded([&] { Take(result); });
        },
        Qt::QueuedConnection);
    return;
  }
  waiting_[device_.Submit(std::move(job))] = std::move(done);
}

void DeviceJobs::Take(const DeviceJobResult& result) {
  const auto waiting = waiting_.find(result.job.id);
  if (waiting == waiting_.end()) {
    return;
  }
  // Taken out of the map before the call, since done may submit another job or forget them all.
  const Done done = std::move(waiting->second);
  waiting_.erase(waiting);
  JobAnswer answer{&result, {}};
  // The broken line is tested first, so it is named even when the port is closed too.
  if (result.loss != LineLoss::None) {
    answer.lost = QStringLiteral("связь с прибором потеряна (линия оборвана)");
  } else if (result.cancelled || !device_.IsCurrent(result) || !device_.PortOpen()) {
    answer.lost = QStringLiteral("прибор отключён");
  }
  done(answer);
}

}  // namespace zorit::ui
