#include "tests/app/calibration_guide_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

#include "app/calibration_guide/guide_window.h"
#include "device/meas_block.h"
#include "records/record_store.h"

namespace zorit::test {

void GuideTest::SetUp() {
  ASSERT_TRUE(records_.isValid());
  // Never the user's own records.
  qputenv("ZORIT_RECORDS", RecordsPath().toUtf8());
  ExtrasTest::SetUp();
  guideFiles_ = std::make_shared<ScriptedChooser::Script>();
  Calibration().SetFileChooser(std::make_unique<ScriptedChooser>(guideFiles_));
}

void GuideTest::TearDown() {
  ExtrasTest::TearDown();
  qunsetenv("ZORIT_RECORDS");
}

ui::CalibrationExtras& GuideTest::Calibration() const {
  auto* extras = Window().findChild<ui::CalibrationExtras*>();
  EXPECT_NE(extras, nullptr);
  return *extras;
}

ui::GuideWindow& GuideTest::OpenGuide() {
  PressShortcut(Qt::Key_K);
  ui::GuideWindow* guide = Calibration().Guide();
  EXPECT_NE(guide, nullptr);
  EXPECT_TRUE(QTest::qWaitForWindowExposed(guide));
  return *guide;
}

void GuideTest::StartGuide(const Entries& entries) {
  OpenGuide();
  TypeInGuide(QStringLiteral("LineEditGuideTag"), entries.tag);
  TypeInGuide(QStringLiteral("LineEditGuideTechnician"), entries.technician);
  TypeInGuide(QStringLiteral("LineEditGuideGas"), entries.gas);
  TypeInGuide(QStringLiteral("LineEditGuideLot"), entries.lot);
  TypeInGuide(QStringLiteral("LineEditGuideExpires"), entries.expires);
  // A second or two of steady reading instead of fifteen keeps the test short.
  InGuide<QSpinBox>(QStringLiteral("SpinBoxGuideSteadyTime"))->setValue(entries.steadySeconds);
  ClickInGuide(QStringLiteral("ButtonGuideStart"));
  ASSERT_TRUE(WaitUntil([this] {
    auto* pages = Calibration().Guide()->findChild<QStackedWidget*>();
    return pages->currentWidget()->objectName() == QStringLiteral("GuideStep_zero");
  })) << GuideText(QStringLiteral("LabelGuideStartMessage")).toStdString();
}

void GuideTest::HoldReading(int channel, std::uint16_t counts, float concentration) {
  const auto lock = Slave().ModelLock();
  MeasBlock block = Slave().Model().Measurements(channel - 1);
  block.AdcCounts = counts;
  block.Concentration = concentration;
  Slave().Model().SetMeasurements(channel - 1, block);
}

void GuideTest::ClickInGuide(const QString& name) {
  auto* button = InGuide<QPushButton>(name);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name.toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}

void GuideTest::TypeInGuide(const QString& name, const QString& text) {
  auto* edit = InGuide<QLineEdit>(name);
  ASSERT_NE(edit, nullptr);
  QTest::mouseClick(edit, Qt::LeftButton);
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  TypeLetters(*edit, text);
}

void TypeLetters(QWidget& widget, const QString& text) {
  // Letter by letter with the letter's text, as a keyboard of any layout
  // delivers it: QTest's own typing knows only ASCII.
  for (const QChar letter : text) {
    QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key_unknown, QString(letter), Qt::NoModifier);
  }
}

bool GuideTest::WaitEnabled(const QString& name) {
  auto* button = InGuide<QPushButton>(name);
  return button != nullptr &&
         WaitUntil([button] { return button->isVisible() && button->isEnabled(); });
}

QString GuideTest::GuideText(const QString& labelName) const {
  const auto* label = InGuide<QLabel>(labelName);
  return label ? label->text() : QString();
}

void GuideTest::Answer(QMessageBox::StandardButton button) {
  QMessageBox* box = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    box = Calibration().Guide()->findChild<QMessageBox*>(QStringLiteral("MessageBoxQuestion"));
    return box != nullptr && box->isVisible();
  }));
  QTest::mouseClick(box->button(button), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([this] {
    auto* open =
        Calibration().Guide()->findChild<QMessageBox*>(QStringLiteral("MessageBoxQuestion"));
    return open == nullptr || !open->isVisible();
  }));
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
