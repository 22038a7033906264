/*
 * Prepares the calibration guide tests and reads back what the guide leaves behind. A test sets
 * the simulated device's reading, drives the guide, then checks the stored records and the saved
 * PDFs. File dialog answers pass through a script shared with the chooser, and PDFs are read by
 * running Poppler's tools.
 */
#include "tests/app/calibration_guide_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

#include "app/calibration/guide_window.h"
#include "device/meas_block.h"
#include "records/record_store.h"

namespace zorit::test {

void GuideTest::SetUp() {
  ASSERT_TRUE(records_.isValid());
  ExtrasTest::SetUp();
  // The test and the chooser hold the same script, so answers queued later still reach the
  // dialogs.
  guideFiles_ = std::make_shared<ScriptedChooser::Script>();
  Calibration().SetFileChooser(std::make_unique<ScriptedChooser>(guideFiles_));
}

void GuideTest::HoldReading(int channel, std::uint16_t counts, float concentration) {
  const auto lock = Slave().ModelLock();
  // Channels count from 1 here but from 0 in the model; starting from the current block keeps its
  // other fields.
  MeasBlock block = Slave().Model().Measurements(channel - 1);
  block.AdcCounts = counts;
  block.Concentration = concentration;
  Slave().Model().SetMeasurements(channel - 1, block);
}

std::vector<CalibrationRecord> GuideTest::StoredRecords() const {
  return RecordStore(RecordsPath().toStdString()).List();
}

void GuideTest::AddRecord(const CalibrationRecord& record) const {
  RecordStore(RecordsPath().toStdString()).Add(record);
}

namespace {

// The program's standard output once it ran to its end, as it should.
QByteArray RunPoppler(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  EXPECT_TRUE(process.waitForFinished(30000));
  // EXPECT, not ASSERT, which cannot be used in a function returning a value; after a failure the
  // output is still returned.
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  return process.readAllStandardOutput();
}

}  // namespace

QString PdfText(const QString& path) {
  return QString::fromUtf8(
      RunPoppler(QStringLiteral(ZORIT_PDFTOTEXT), {path, QStringLiteral("-")}));
}

QString WithoutSpaces(QString text) {
  text.remove(QRegularExpression(QStringLiteral("\\s")));
  return text;
}

std::vector<QImage> PdfImages(const QString& path) {
  const QTemporaryDir folder;
  EXPECT_TRUE(folder.isValid());
  RunPoppler(QStringLiteral(ZORIT_PDFIMAGES),
             {QStringLiteral("-png"), path, folder.filePath(QStringLiteral("picture"))});
  std::vector<QImage> images;
  // Sorting by name gives extraction order, as pdfimages numbers its files: picture-002.png before
  // picture-010.png.
  for (const QFileInfo& file : QDir(folder.path()).entryInfoList(QDir::Files, QDir::Name)) {
    // Loaded now, since the folder is deleted on return.
    images.emplace_back(file.filePath());
  }
  return images;
}

}  // namespace zorit::test
