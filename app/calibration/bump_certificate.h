#pragma once
// "Протокол бамп-теста": the protocol of one bump test, or of several
// chosen together, as a PDF a person reads, signs and files. It carries its
// number from the store, one verdict, and for each test its result with the
// reason, the device and channel as read from it, the technician, the
// cylinder, the rule it was judged by, the figures measured, the curve as a
// picture and when the channel's next bump test is due; then a line to sign
// and the program that wrote it.
//
// A test ended as interrupted (a signal, a lost line) gets a protocol that
// says so; a row left unfinished, whose program ended during the exposure,
// gets none, as a calibration step whose outcome is unknown gets no
// certificate.

#include <QImage>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "records/bump_record.h"

namespace zorit {
class RecordStore;
}

namespace zorit::ui {

struct BumpCertificate {
  std::int64_t number = 0;
  std::vector<BumpRecord> tests;  // oldest first
  // "zorit-panel 1.0.0".
  std::string program;
};

// Numbers the tests' protocol from the store, which keeps what it covers.
// Throws RecordStoreError when the store refuses.
BumpCertificate IssueBumpCertificate(RecordStore& store, std::vector<BumpRecord> tests);

// The protocol's HTML; each test's curve is the image named by
// BumpCurveImageName.
QString BumpCertificateHtml(const BumpCertificate& certificate, char decimalSeparator);
QString BumpCurveImageName(std::size_t testIndex);
// The test's curve as the protocol prints it.
QImage BumpCurveImage(const BumpRecord& test, char decimalSeparator);

// Writes the protocol as an A4 PDF at path, the curves in place. Throws
// std::runtime_error with the path and the reason when the file cannot be
// written.
void WriteBumpCertificate(const QString& path, const BumpCertificate& certificate,
                          char decimalSeparator);

}  // namespace zorit::ui
