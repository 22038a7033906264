#pragma once
// Recording the polls: one CSV line per channel per poll into a file the
// technician chose, flushed at once, so a panel or a machine that stops
// loses at most the poll in hand.

#include <QFile>
#include <QString>
#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "device/measurement_csv.h"

namespace zorit::ui {

class PollRecorder {
 public:
  // Starts a new recording into path in the given form: the file is created
  // or emptied and gets the header line. Throws with the reason when it
  // cannot be written.
  void Start(const QString& path, CsvForm form);
  void Stop();
  bool Active() const { return file_.isOpen(); }
  QString Path() const { return file_.fileName(); }

  // values: the ten texts as shown, or none when the poll failed. Throws,
  // with the recording stopped, when the line cannot be written.
  void Record(std::chrono::system_clock::time_point time, int channel, std::string_view device,
              bool ok, std::span<const std::string> values);

 private:
  void Write(const std::string& text);

  QFile file_;
  CsvForm form_ = kRfc4180Csv;
};

}  // namespace zorit::ui
