/*
 * Ties a queued job's id to the button that started it, so that the finished signal carrying the
 * same id enables that button again.
 */
#include "app/main_window/button_jobs.h"

#include <QAbstractButton>
#include <utility>

#include "app/core/device_results.h"

namespace zorit::ui {

ButtonJobs::ButtonJobs(DeviceResults& results, QObject* parent)
    : QObject(parent), device_(results.Thread()) {
  // Told after whatever the job shows, so the button comes back with its result.
  connect(&results, &DeviceResults::JobFinished, this,
          [this](const DeviceJobResult& result) { Release(result.job.id); });
}

void ButtonJobs::Submit(QObject* button, DeviceJob job) {
  auto* pressed = qobject_cast<QAbstractButton*>(button);
  // A throw here leaves the button enabled and nothing in the map.
  const std::uint64_t id = device_.Submit(std::move(job));
  if (pressed != nullptr) {
    pressed->setEnabled(false);
    busy_[id] = pressed;
  }
}

void ButtonJobs::Release(std::uint64_t jobId) {
  // Jobs submitted without a button have no entry, so their results change nothing here.
  if (const auto busy = busy_.find(jobId); busy != busy_.end()) {
    busy->second->setEnabled(true);
    busy_.erase(busy);
  }
}

}  // namespace zorit::ui
