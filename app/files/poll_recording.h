#pragma once
// The recording of polls while one runs: every measurement read of a poll,
// as the device thread's results bring it, goes into the recorder's file
// with the channel's device name. It records from the decoded reading, so
// the file holds what was read whatever the table shows meanwhile.

#include <QObject>
#include <QString>

#include "app/files/poll_recorder.h"
#include "device/measurement_csv.h"

namespace zorit::ui {

class DeviceResults;
struct MeasurementRead;

class PollRecording : public QObject {
  Q_OBJECT
 public:
  PollRecording(DeviceResults& results, QObject* parent);

  // Throws with the reason when the file cannot be written.
  void Start(const QString& path, CsvForm form);
  void Stop();
  bool Active() const { return recorder_.Active(); }
  QString Path() const { return recorder_.Path(); }

 signals:
  // The file recorded into; empty once the recording stopped.
  void Changed(const QString& path);

 private:
  void Record(const MeasurementRead& read);

  DeviceResults& results_;
  PollRecorder recorder_;
};

}  // namespace zorit::ui
