#pragma once
// A job started by a button: the button stays disabled until the job's
// result has come back and shown, so a double click never sends twice.

#include <QObject>
#include <cstdint>
#include <map>

#include "app/core/device_thread.h"

class QAbstractButton;

namespace zorit::ui {

class DeviceResults;

class ButtonJobs : public QObject {
  Q_OBJECT
 public:
  ButtonJobs(DeviceResults& results, QObject* parent);

  // Queues the job; button, when one, is disabled until its result is in.
  void Submit(QObject* button, DeviceJob job);

 private:
  void Release(std::uint64_t jobId);

  DeviceThread& device_;
  std::map<std::uint64_t, QAbstractButton*> busy_;
};

}  // namespace zorit::ui
