#include "tests/app/calibration_guide_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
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
  guideFiles_ = std::make_shared<ScriptedChooser::Script>();
  Calibration().SetFileChooser(std::make_unique<ScriptedChooser>(guideFiles_));
}

void GuideTest::HoldReading(int channel, std::uint16_t counts, float concentration) {
  const auto lock = Slave().ModelLock();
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

QString GuideTest::PdfText(const QString& path) {
  QProcess pdftotext;
  pdftotext.start(QStringLiteral(ZORIT_PDFTOTEXT), {path, QStringLiteral("-")});
  EXPECT_TRUE(pdftotext.waitForFinished(30000));
  EXPECT_EQ(pdftotext.exitCode(), 0) << pdftotext.readAllStandardError().toStdString();
  return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

}  // namespace zorit::test
