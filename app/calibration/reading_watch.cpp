#include "app/calibration/reading_watch.h"

#include <chrono>
#include <cmath>

#include "app/calibration/device_jobs.h"

namespace zorit::ui {
namespace {

// As often as the main window polls.
constexpr std::chrono::milliseconds kReadInterval{1000};

}  // namespace

ReadingWatch::ReadingWatch(DeviceJobs& jobs, QObject* parent)
    : QObject(parent), jobs_(jobs), timer_(this), history_(std::make_unique<TrendHistory>()) {
  timer_.setInterval(kReadInterval);
  connect(&timer_, &QTimer::timeout, this, &ReadingWatch::ReadNow);
}

void ReadingWatch::Start(int channel) {
  channel_ = channel;
  // A read still on its way belongs to the watch before: its answer is
  // passed over (see Forget), so it holds up no read of this one.
  reading_ = false;
  Forget();
  timer_.start();
  ReadNow();
}

void ReadingWatch::Stop() {
  timer_.stop();
}

void ReadingWatch::Forget() {
  ++epoch_;
  history_ = std::make_unique<TrendHistory>();
  latest_.reset();
}

std::vector<TrendPoint> ReadingWatch::Recent(std::chrono::milliseconds window) const {
  return history_->Recent(channel_ - 1, window);
}

// One read at a time: a tick while the last read still waits in the queue
// (behind the main window's polls, say) is skipped.
void ReadingWatch::ReadNow() {
  if (reading_) {
    return;
  }
  reading_ = true;
  jobs_.Submit(DeviceJob::ReadMeas(channel_), [this, epoch = epoch_](const JobAnswer& answer) {
    reading_ = false;
    // A read queued before the history was forgotten may show the device
    // as it was before the calibration.
    if (!timer_.isActive() || epoch != epoch_) {
      return;
    }
    if (answer.Lost()) {
      Stop();
      latest_.reset();
      emit Lost(answer.lost);
      return;
    }
    const DeviceJobResult& result = *answer.result;
    std::optional<double> value;
    latest_.reset();
    if (result.meas) {
      latest_ = DecodeMeasBlock(*result.meas);
      if (std::isfinite(latest_->Concentration)) {
        value = latest_->Concentration;
      }
    }
    history_->Add(channel_ - 1, {std::chrono::system_clock::now(), value});
    emit Read();
  });
}

}  // namespace zorit::ui
