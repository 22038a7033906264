#pragma once
// "Протокол калибровки": a certificate of calibration steps as a PDF a
// person reads and files, with every field of every step.

#include <QString>
#include <span>
#include <string>

#include "records/calibration_record.h"

namespace zorit::ui {

// The certificate as rich text: a heading with the device, the channel and
// the technician, the grading of the sensitivity with its thresholds, then
// one table per step.
QString CertificateHtml(std::span<const CalibrationRecord> records, char decimalSeparator);

// Writes the certificate as an A4 PDF at path. Throws std::runtime_error
// with the path and the reason when the file cannot be written.
void WriteCertificate(const QString& path, std::span<const CalibrationRecord> records,
                      char decimalSeparator);

// "калибровка нуля", "калибровка по значению 2" for a record's kind.
QString StepName(const std::string& kind);

// How the sensitivity is graded, thresholds included.
QString SensitivityThresholds();

}  // namespace zorit::ui
