#include "app/files/poll_recording.h"

#include <exception>

#include "app/core/device_results.h"
#include "app/support/error_box.h"

namespace zorit::ui {

PollRecording::PollRecording(DeviceResults& results, QObject* parent)
    : QObject(parent), results_(results) {
  setObjectName(QStringLiteral("PollRecording"));
  connect(&results_, &DeviceResults::MeasurementReceived, this,
          [this](const MeasurementRead& read) { Record(read); });
}

void PollRecording::Start(const QString& path, CsvForm form) {
  recorder_.Start(path, form);
  emit Changed(recorder_.Path());
}

void PollRecording::Stop() {
  recorder_.Stop();
  emit Changed(QString());
}

// A failed poll is recorded as failed, with no values: the table's old
// values are not fresh readings.
void PollRecording::Record(const MeasurementRead& read) {
  if (!recorder_.Active()) {
    return;
  }
  try {
    recorder_.Record(
        read.time, read.channel, results_.DeviceName(read.channel).toStdString(), read.Ok(),
        read.Ok() ? std::span<const std::string>(read.texts) : std::span<const std::string>());
  } catch (const std::exception& error) {
    // The poll goes on and only the recording stops; the message waits for
    // the poll to end, so no poll runs inside another under its box.
    emit Changed(QString());
    QMetaObject::invokeMethod(
        this, [message = QString::fromUtf8(error.what())] { ShowError(message); },
        Qt::QueuedConnection);
  }
}

}  // namespace zorit::ui
