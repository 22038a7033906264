/*
 * Records polls as CSV lines, one file at a time. Start closes any earlier recording, empties the
 * new file and writes the header, and Record then appends lines in the same form. A failed write
 * closes the file and throws, so recording resumes only through Start.
 */
#include "app/files/poll_recorder.h"

#include <QDir>
#include <stdexcept>

#include "app/files/file_failure.h"
#include "device/measurement_csv.h"

namespace zorit::ui {

void PollRecorder::Start(const QString& path, CsvForm form) {
  Stop();
  form_ = form;
  file_.setFileName(path);
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw std::runtime_error(QStringLiteral("Не удалось начать запись в файл %1: %2")
                                 .arg(QDir::toNativeSeparators(path), WriteFailureReason(file_))
                                 .toStdString());
  }
  Write(MeasurementCsvHeader(form_));
}

void PollRecorder::Stop() {
  if (file_.isOpen()) {
    file_.close();
  }
}

void PollRecorder::Record(std::chrono::system_clock::time_point time, int channel,
                          std::string_view device, bool ok, std::span<const std::string> values) {
  Write(MeasurementCsvLine(time, channel, device, ok, values, form_));
}

void PollRecorder::Write(const std::string& text) {
  const auto size = static_cast<qint64>(text.size());
  // Flushing after each text brings a full disk to light at once, not when the file is closed.
  if (file_.write(text.data(), size) != size || !file_.flush()) {
    // Read before closing, because close clears the file's error.
    const QString reason = WriteFailureReason(file_);
    const QString path = QDir::toNativeSeparators(file_.fileName());
    file_.close();
    throw std::runtime_error(
        QStringLiteral("Запись в файл %1 остановлена: %2").arg(path, reason).toStdString());
  }
}

}  // namespace zorit::ui
