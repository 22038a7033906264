/*
 * Submits a pair of measurement reads per poll, by hand or on a timer tick, and keeps a new poll
 * from starting until the pair is done. Connection states switch the timer on and off through
 * SetOn.
 */
#include "app/core/poller.h"

#include <chrono>

#include "app/core/connection.h"
#include "app/core/device_results.h"
#include "app/core/device_thread.h"

namespace zorit::ui {
namespace {

constexpr std::chrono::milliseconds kPollInterval{1000};

}  // namespace

Poller::Poller(DeviceResults& results, Connection& connection, QObject* parent)
    : QObject(parent), device_(results.Thread()), TimerGetMeas(this) {
  setObjectName(QStringLiteral("Poller"));
  TimerGetMeas.setObjectName(QStringLiteral("TimerGetMeas"));
  TimerGetMeas.setInterval(kPollInterval);
  connect(&TimerGetMeas, &QTimer::timeout, this, [this] { PollOnce(); });
  connect(&results, &DeviceResults::JobFinished, this, [this](const DeviceJobResult& result) {
    // Results come in the order submitted, so channel 2's ends the poll. A cancelled job is
    // reported too, so a disconnect cannot leave running_ set.
    if (result.job.id == lastJob_) running_ = false;
  });
  connect(&connection, &Connection::StateChanged, this,
          [this](ConnectionState state) { FollowConnection(state); });
}

void Poller::SetOn(bool on) {
  if (on == on_) {
    return;
  }
  on_ = on;
  if (on_) {
    PollOnce();
    TimerGetMeas.start();
  } else {
    TimerGetMeas.stop();
  }
  emit OnChanged(on_);
}

void Poller::PollOnce() {
  if (running_) {
    return;
  }
  for (int channel = 1; channel <= 2; ++channel) {
    lastJob_ = device_.Submit(DeviceJob::ReadMeas(channel));
  }
  running_ = true;
}

void Poller::FollowConnection(ConnectionState state) {
  switch (state) {
    case ConnectionState::Connected:
      // With nothing to resume this switches polling off.
      SetOn(resume_);
      resume_ = false;
      return;
    case ConnectionState::LostSearching:
      // Read before SetOn(false) clears on_.
      resume_ = on_;
      SetOn(false);
      return;
    case ConnectionState::Disconnected:
      resume_ = false;
      SetOn(false);
      return;
    // resume_ is kept, so a failed attempt followed by a good one still resumes polling.
    case ConnectionState::Connecting:
    case ConnectionState::Failed:
      SetOn(false);
      return;
  }
}

}  // namespace zorit::ui
