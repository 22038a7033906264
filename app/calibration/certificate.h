#pragma once
// "Протокол калибровки": the certificate of a guide session (its zero and
// span together) or of any records chosen, as a PDF a person reads, signs
// and files. It carries its number from the store, one verdict, the next
// due date, the device and channel as read from it, the gases with their
// cylinders, the readings before and after each step, the procedure with
// the checks each step passed, the technician, a line to sign and the
// program that wrote it; then every field of every step.

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "records/calibration_record.h"

namespace zorit {
class RecordStore;
}

namespace zorit::ui {

struct Certificate {
  std::int64_t number = 0;
  std::vector<CalibrationRecord> steps;  // oldest first
  // The device's next calibration, when the steps are of one channel and it
  // ever passed one.
  std::optional<std::chrono::year_month_day> nextDue;
  // "zorit-panel 1.0.0".
  std::string program;
};

// Numbers the steps' certificate from the store, which keeps what it
// covers, and finds the channel's next due date there. Throws
// RecordStoreError when the store refuses (a step whose outcome is unknown
// gets no certificate).
Certificate IssueCertificate(RecordStore& store, std::vector<CalibrationRecord> steps);

QString CertificateHtml(const Certificate& certificate, char decimalSeparator);

// Writes the certificate as an A4 PDF at path, no heading left alone at the
// foot of a page. Throws std::runtime_error with the path and the reason
// when the file cannot be written.
void WriteCertificate(const QString& path, const Certificate& certificate, char decimalSeparator);

// "калибровка нуля", "калибровка по значению 2" for a record's kind.
QString StepName(const std::string& kind);

// How the sensitivity is graded, thresholds included.
QString SensitivityThresholds();

}  // namespace zorit::ui
