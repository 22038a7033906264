#pragma once
// The guided calibration and the records window end to end: the window
// connected to the simulated device, the guide and the records window
// driven by clicks and keys, the records kept in a file of the test's own
// and the file dialogs answered from a list.

#include <QImage>
#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/calibration/calibration_extras.h"
#include "records/calibration_record.h"
#include "tests/app/extras_fixture.h"

namespace zorit::test {

// Certificates read back: the text of a PDF as pdftotext gives it, a form
// feed after each page; that text with no white space, so a field matches
// however the PDF's lines and cells break it; and the PDF's pictures as
// pdfimages takes them out, in the order of the pages.
QString PdfText(const QString& path);
QString WithoutSpaces(QString text);
std::vector<QImage> PdfImages(const QString& path);

class GuideTest : public ExtrasTest {
 protected:
  void SetUp() override;

  // The device reads these ADC counts and this concentration on the channel
  // until told otherwise (or until a calibration moves the concentration).
  void HoldReading(int channel, std::uint16_t counts, float concentration);

  // The file the records go to in this test, and what it holds.
  QString RecordsPath() const { return records_.filePath(QStringLiteral("calibrations.sqlite")); }
  std::vector<CalibrationRecord> StoredRecords() const;
  void AddRecord(const CalibrationRecord& record) const;
  // The next file dialog answers with this path, and this filter chosen
  // (none: the request's first).
  void AnswerNextGuideFileDialog(const QString& path, const QString& filter = QString()) {
    guideFiles_->answers.push_back({path, filter});
  }
  // Each request's filters as offered.
  const QStringList& GuideDialogFilters() const { return guideFiles_->filters; }

 private:
  QTemporaryDir records_;
  ScopedRecordsFile recordsFile_{RecordsPath()};
  std::shared_ptr<ScriptedChooser::Script> guideFiles_;
};

}  // namespace zorit::test
