// The records window: the records of the store, newest first, filtered by
// tag and channel, exported as the records' CSV, and the selected one saved
// as a certificate.

#include "app/calibration/records_window.h"

#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include "app/calibration/record_fields.h"
#include "records/record_export.h"
#include "records/record_store.h"
#include "tests/app/calibration_guide_fixture.h"

namespace zorit::test {
namespace {

CalibrationRecord Step(const char* time, const char* tag, int channel, const char* kind,
                       double asLeft) {
  CalibrationRecord record;
  record.time = time;
  record.tag = tag;
  record.channel = channel;
  record.kind = kind;
  record.channelName = channel == 1 ? "CH4" : "Окс";
  record.gasConcentration = kind == std::string("zero") ? 0.0 : 2.5;
  record.asLeft = asLeft;
  record.passed = true;
  record.program = "zorit-panel";
  return record;
}

class RecordsWindowTest : public GuideTest {
 protected:
  QTableWidget& Table(ui::RecordsWindow& window) {
    return *window.findChild<QTableWidget*>(QStringLiteral("TableWidgetRecords"));
  }
  // The time column of each row shown.
  QStringList Times(ui::RecordsWindow& window) {
    QStringList times;
    QTableWidget& table = Table(window);
    const auto column = static_cast<int>(ui::RecordCaptions().indexOf(QStringLiteral("время")));
    for (int row = 0; row < table.rowCount(); ++row) times << table.item(row, column)->text();
    return times;
  }
};

TEST_F(RecordsWindowTest, ListsFiltersAndExportsTheRecords) {
  AddRecord(Step("2026-12-01T10:00:00+03:00", "Т-17", 1, "zero", 0.0));
  AddRecord(Step("2026-12-01T10:05:00+03:00", "Т-17", 1, "value", 2.48));
  AddRecord(Step("2026-12-02T11:00:00+03:00", "Т-17", 2, "zero", 0.01));
  AddRecord(Step("2026-12-03T12:00:00+03:00", "Б-3", 1, "zero", 0.02));

  ui::RecordsWindow* records = OpenRecords();
  ASSERT_NE(records, nullptr);
  ui::RecordsWindow& window = *records;
  EXPECT_EQ(Times(window), (QStringList{"2026-12-03T12:00:00+03:00", "2026-12-02T11:00:00+03:00",
                                        "2026-12-01T10:05:00+03:00", "2026-12-01T10:00:00+03:00"}));

  auto* tag = window.findChild<QLineEdit*>(QStringLiteral("LineEditRecordsTag"));
  ASSERT_NE(tag, nullptr);
  QTest::mouseClick(tag, Qt::LeftButton);
  TypeLetters(*tag, QStringLiteral("Т-17"));
  auto* channel = window.findChild<QComboBox*>(QStringLiteral("ComboBoxRecordsChannel"));
  ASSERT_NE(channel, nullptr);
  QTest::mouseClick(channel, Qt::LeftButton);
  QTest::keyClick(channel, Qt::Key_Down);
  QTest::keyClick(channel, Qt::Key_Return);
  ASSERT_EQ(channel->currentIndex(), 1);
  EXPECT_EQ(Times(window), (QStringList{"2026-12-01T10:05:00+03:00", "2026-12-01T10:00:00+03:00"}));

  const QString csv = PathInTestFolder(QStringLiteral("записи.csv"));
  AnswerNextGuideFileDialog(csv);
  QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("ButtonRecordsCsv")),
                    Qt::LeftButton);
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), RecordsCsv(window.Shown(), ','));
  ASSERT_EQ(window.Shown().size(), 2u);
  EXPECT_EQ(window.Shown()[0].kind, "value");

  QTableWidget& table = Table(window);
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                    table.visualItemRect(table.item(0, 0)).center());
  const QString pdf = PathInTestFolder(QStringLiteral("протокол.pdf"));
  AnswerNextGuideFileDialog(pdf);
  QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("ButtonRecordsPdf")),
                    Qt::LeftButton);
  const QString text = PdfText(pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("Т-17")));
  EXPECT_TRUE(text.contains(QStringLiteral("2026-12-01T10:05:00+03:00")));
  EXPECT_TRUE(text.contains(QStringLiteral("2,48")));
  EXPECT_FALSE(text.contains(QStringLiteral("2026-12-01T10:00:00+03:00")))
      << "the certificate holds more than the selected record";
  EXPECT_TRUE(errors_.Messages().isEmpty()) << errors_.Messages().join('\n').toStdString();
}

// A step whose program ended after its command: its row, written ahead of
// the command, shows the reading found and that the outcome is unknown.
TEST_F(RecordsWindowTest, ARowLeftUnfinishedSaysTheOutcomeIsUnknown) {
  CalibrationRecord step = Step("2026-12-01T10:00:00+03:00", "Т-17", 1, "zero", 0.0);
  step.asLeft.reset();
  step.asFound = 0.35;
  RecordStore(RecordsPath().toStdString()).Begin(step);

  ui::RecordsWindow* records = OpenRecords();
  ASSERT_NE(records, nullptr);
  QTableWidget& table = Table(*records);
  ASSERT_EQ(table.rowCount(), 1);
  const QStringList captions = ui::RecordCaptions();
  const auto cell = [&](const char* caption) {
    return table.item(0, static_cast<int>(captions.indexOf(QString::fromUtf8(caption))))->text();
  };
  EXPECT_EQ(cell("результат"), QStringLiteral("прервано после команды: итог неизвестен"));
  EXPECT_EQ(cell("до калибровки"), QStringLiteral("0,35"));
  EXPECT_EQ(cell("после калибровки"), QString());
}

}  // namespace
}  // namespace zorit::test
