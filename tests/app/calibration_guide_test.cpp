// The guided calibration against the simulated device: a channel taken
// through zero and span ends in records and a certificate that hold the
// values shown; a refused step sends nothing; a failed point is undone with
// the block read before its command; a lost line records nothing as passed.

#include <sqlite3.h>

#include <QCheckBox>
#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "app/calibration/guide_window.h"
#include "app/main_window/extra_windows.h"
#include "app/trend/trend_window.h"
#include "device/param_block.h"
#include "device/register_image.h"
#include "device/register_map.h"
#include "records/record_store.h"
#include "tests/app/calibration_guide_fixture.h"
#include "tests/records/permission_checks.h"
#include "tests/records/run_sql.h"

namespace zorit::test {
namespace {

// Channel 1 of the simulated device leaves the works with its zero point at
// 620 counts, its span point at 1180 for "Кал. конц." 2.5, and about 224
// counts per unit of gas.
constexpr std::uint16_t kZeroGasCounts = 624;
constexpr std::uint16_t kSpanGasCounts = 1184;  // 624 + 2.5 * 224
constexpr int kAdcCalZeroRow = 13;
constexpr int kAdcCalValueRow = 14;

class GuideFlowTest : public GuideTest {
 protected:
  // With ZORIT_GUIDE_SNAPSHOT_DIR set, a picture of the guide as it shows
  // now goes there under name.
  void SnapshotGuide(const QString& name) {
    const QString folder = qEnvironmentVariable("ZORIT_GUIDE_SNAPSHOT_DIR");
    if (folder.isEmpty()) return;
    const QPixmap picture = Calibration().Guide()->grab();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(folder + '/' + name)) << name.toStdString();
  }
  QString Status(const char* kind) const {
    return GuideText(QStringLiteral("LabelGuideStatus_") + QString::fromUtf8(kind));
  }
  bool WaitForStatus(const char* kind, const QString& text) {
    return WaitUntil([&] { return Status(kind).contains(text); }, std::chrono::seconds(20));
  }
  QString CurrentPage() const {
    return Calibration().Guide()->findChild<QStackedWidget*>()->currentWidget()->objectName();
  }
  // The step's calibration, once the reading has stayed put for the rule's
  // second.
  void CalibrateWhenSteady(const char* kind) {
    const QString button = QStringLiteral("ButtonGuideCalibrate_") + QString::fromUtf8(kind);
    ASSERT_TRUE(WaitEnabled(button)) << Status(kind).toStdString();
    ClickInGuide(button);
  }
};

// "Назад" goes back to the entries while no command of the guide went out;
// once one went, there is no way back, and "Отмена" asks before leaving.
TEST_F(GuideFlowTest, BackReturnsToTheEntriesUntilACommandWentAndCancelAsksOnlyThen) {
  HoldReading(1, kZeroGasCounts, 0.02F);
  StartGuide({});
  EXPECT_EQ(GuideText(QStringLiteral("LabelGuideStepCounter_zero")), QStringLiteral("Шаг 2 из 4"));
  ClickInGuide(QStringLiteral("ButtonGuideBack_zero"));
  EXPECT_EQ(CurrentPage(), QStringLiteral("GuideStart"));
  EXPECT_TRUE(RequestsOf(kWriteMultipleFunction).empty());
  ClickInGuide(QStringLiteral("ButtonGuideStart"));
  ASSERT_TRUE(WaitUntil([this] { return CurrentPage() == QStringLiteral("GuideStep_zero"); }));

  CalibrateWhenSteady("zero");
  ASSERT_TRUE(WaitForStatus("zero", QStringLiteral("Шаг выполнен")))
      << Status("zero").toStdString();
  EXPECT_FALSE(InGuide<QPushButton>(QStringLiteral("ButtonGuideBack_zero"))->isVisible());
  ClickInGuide(QStringLiteral("ButtonGuideNext_zero"));
  EXPECT_FALSE(InGuide<QPushButton>(QStringLiteral("ButtonGuideBack_value"))->isVisible());
  EXPECT_EQ(GuideText(QStringLiteral("LabelGuideStepCounter_value")), QStringLiteral("Шаг 3 из 4"));

  ClickInGuide(QStringLiteral("ButtonGuideCancel_value"));
  Answer(QMessageBox::No);
  ASSERT_NE(Calibration().Guide(), nullptr) << "the guide closed without asking";
  EXPECT_EQ(CurrentPage(), QStringLiteral("GuideStep_value"));
  ClickInGuide(QStringLiteral("ButtonGuideCancel_value"));
  Answer(QMessageBox::Yes);
  EXPECT_TRUE(WaitUntil([this] { return Calibration().Guide() == nullptr; }));
  EXPECT_EQ(StoredRecords().size(), 1u) << "the zero, and nothing for the span never sent";
}

// A tag calibrated before brings back its technician, interval and
// cylinders from the records; what the technician typed already stays.
TEST_F(GuideFlowTest, ATagOnRecordOffersItsLastEntries) {
  CalibrationRecord zero;
  zero.time = "2026-06-01T09:00:00+03:00";
  zero.tag = "ГА-5";
  zero.kind = "zero";
  zero.technician = "Петров П. П.";
  zero.gasLotNone = true;
  zero.intervalMonths = 12;
  zero.passed = true;
  CalibrationRecord span = zero;
  span.time = "2026-06-01T09:10:00+03:00";
  span.kind = "value";
  span.gasLotNone = false;
  span.gasLot = "L-77";
  span.gasExpires = "2027-05-31";
  span.gasConcentration = 2.5;
  AddRecord(zero);
  AddRecord(span);

  OpenGuide();
  TypeInGuide(QStringLiteral("LineEditGuideLot"), QStringLiteral("L-typed"));
  TypeInGuide(QStringLiteral("LineEditGuideTag"), QStringLiteral("ГА-5"));
  QTest::keyClick(InGuide<QLineEdit>(QStringLiteral("LineEditGuideTag")), Qt::Key_Return);

  EXPECT_EQ(InGuide<QLineEdit>(QStringLiteral("LineEditGuideTechnician"))->text(),
            QStringLiteral("Петров П. П."));
  EXPECT_EQ(InGuide<QSpinBox>(QStringLiteral("SpinBoxGuideInterval"))->value(), 12);
  EXPECT_TRUE(InGuide<QCheckBox>(QStringLiteral("CheckBoxGuideNoLotZero"))->isChecked());
  EXPECT_EQ(InGuide<QLineEdit>(QStringLiteral("LineEditGuideGas"))->text(), QStringLiteral("2,50"));
  EXPECT_EQ(InGuide<QLineEdit>(QStringLiteral("LineEditGuideExpires"))->text(),
            QStringLiteral("2027-05-31"));
  EXPECT_EQ(InGuide<QLineEdit>(QStringLiteral("LineEditGuideLot"))->text(),
            QStringLiteral("L-typed"))
      << "a field typed in is not overwritten";
}

// The tag typed for a calibration names the device in the trend's picture,
// the trend opened after it.
TEST_F(GuideFlowTest, TheTagTypedInTheGuideNamesTheDeviceInTheTrendsPicture) {
  Entries entries;
  entries.tag = QStringLiteral("ГА-117");
  StartGuide(entries);
  Extras().ShowTrend();
  ASSERT_NE(Extras().Trend(), nullptr);
  EXPECT_TRUE(Extras().Trend()->ImageCaption().contains(QStringLiteral("ГА-117")))
      << Extras().Trend()->ImageCaption().toStdString();
}

TEST_F(GuideFlowTest, ZeroAndSpanEndInRecordsAndACertificateOfTheValuesShown) {
  // An earlier calibration of the same sensor, more sensitive than today's.
  CalibrationRecord earlier;
  earlier.time = "2025-06-01T09:00:00+03:00";
  earlier.tag = "Т-17";
  earlier.channel = 1;
  earlier.kind = "value";
  earlier.gasConcentration = 2.5;
  earlier.passed = true;
  earlier.sensitivity = 400.0;
  earlier.sensitivityGrade = "good";
  AddRecord(earlier);

  HoldReading(1, kZeroGasCounts, 0.02F);
  StartGuide({});
  EXPECT_FALSE(InGuide<QPushButton>(QStringLiteral("ButtonGuideCalibrate_zero"))->isEnabled())
      << "enabled before the reading was seen steady";
  Slave().ClearRequests();
  CalibrateWhenSteady("zero");
  // While the reading settles after the command, the step's row says the
  // command went and nothing after it is known yet.
  ASSERT_TRUE(WaitForStatus("zero", QStringLiteral("Точка принята")))
      << Status("zero").toStdString();
  {
    const std::vector<CalibrationRecord> ahead = StoredRecords();
    ASSERT_EQ(ahead.size(), 2u) << "no row written ahead of the command";
    EXPECT_FALSE(ahead[0].finished);
    EXPECT_EQ(ahead[0].kind, "zero");
    EXPECT_EQ(ahead[0].technician, "Иванов И. И.");
    EXPECT_EQ(ahead[0].pointBefore, 620);
    ASSERT_TRUE(ahead[0].asFound);
    EXPECT_NEAR(*ahead[0].asFound, 0.02, 1e-6);
  }
  ASSERT_TRUE(WaitForStatus("zero", QStringLiteral("Шаг выполнен")))
      << Status("zero").toStdString();
  EXPECT_EQ(GridValue(QStringLiteral("ValueListEditorParam"), kAdcCalZeroRow),
            QStringLiteral("624"))
      << "the main window's table still shows the old point";

  HoldReading(1, kSpanGasCounts, 2.52F);
  ClickInGuide(QStringLiteral("ButtonGuideNext_zero"));
  ASSERT_EQ(CurrentPage(), QStringLiteral("GuideStep_value"));
  ASSERT_TRUE(WaitEnabled(QStringLiteral("ButtonGuideCalibrate_value")));
  SnapshotGuide(QStringLiteral("guide-span-step.png"));
  CalibrateWhenSteady("value");
  ASSERT_TRUE(WaitForStatus("value", QStringLiteral("Шаг выполнен")))
      << Status("value").toStdString();
  ClickInGuide(QStringLiteral("ButtonGuideNext_value"));
  ASSERT_EQ(CurrentPage(), QStringLiteral("GuideResult"));

  {
    const auto lock = Slave().ModelLock();
    const ParamBlock block = Slave().Model().Parameters(0);
    EXPECT_EQ(block.AdcCalZero, kZeroGasCounts);
    EXPECT_EQ(block.AdcCalValue, kSpanGasCounts);
  }
  const std::vector<CalibrationRecord> stored = StoredRecords();
  ASSERT_EQ(stored.size(), 3u);
  const CalibrationRecord& span = stored[0];
  const CalibrationRecord& zero = stored[1];
  EXPECT_EQ(zero.kind, "zero");
  EXPECT_TRUE(zero.passed) << zero.reason;
  EXPECT_EQ(zero.pointBefore, 620);
  EXPECT_EQ(zero.pointAfter, kZeroGasCounts);
  ASSERT_TRUE(zero.asLeft);
  EXPECT_NEAR(*zero.asLeft, 0.0, 1e-6);
  EXPECT_FALSE(zero.steadinessOverridden);
  EXPECT_EQ(span.kind, "value");
  EXPECT_TRUE(span.passed) << span.reason;
  EXPECT_EQ(span.tag, "Т-17");
  EXPECT_EQ(span.technician, "Иванов И. И.");
  EXPECT_EQ(span.gasLot, "L-4521");
  EXPECT_EQ(span.gasExpires, "2099-12-31");
  EXPECT_EQ(span.channelName, "CH4");
  EXPECT_DOUBLE_EQ(span.gasConcentration, 2.5);
  EXPECT_EQ(span.pointBefore, 1180);
  EXPECT_EQ(span.pointAfter, kSpanGasCounts);
  ASSERT_TRUE(span.asLeft);
  EXPECT_NEAR(*span.asLeft, 2.5, 1e-6);
  ASSERT_TRUE(span.sensitivity);
  EXPECT_NEAR(*span.sensitivity, (kSpanGasCounts - kZeroGasCounts) / 2.5, 1e-6);
  ASSERT_TRUE(span.sensitivityVsFirst);
  EXPECT_NEAR(*span.sensitivityVsFirst, 224.0 / 400.0, 1e-6);
  EXPECT_EQ(span.sensitivityGrade, "fair");
  EXPECT_FALSE(span.spanWithoutZeroConfirmed);

  const QString sensitivity = GuideText(QStringLiteral("LabelGuideSensitivity"));
  EXPECT_TRUE(sensitivity.contains(QStringLiteral("Удовлетворительно")))
      << sensitivity.toStdString();
  EXPECT_TRUE(sensitivity.contains(QStringLiteral("75 %")) &&
              sensitivity.contains(QStringLiteral("50 %")))
      << "the thresholds are not shown: " << sensitivity.toStdString();
  EXPECT_EQ(InGuide<QTableWidget>(QStringLiteral("TableWidgetGuideSensitivityHistory"))->rowCount(),
            2);
  SnapshotGuide(QStringLiteral("guide-result.png"));

  const QString pdf = PathInTestFolder(QStringLiteral("протокол.pdf"));
  AnswerNextGuideFileDialog(pdf);
  ClickInGuide(QStringLiteral("ButtonGuideSaveCertificate"));
  const QString text = WithoutSpaces(PdfText(pdf));
  if (const QString folder = qEnvironmentVariable("ZORIT_GUIDE_SNAPSHOT_DIR"); !folder.isEmpty()) {
    QFile::remove(folder + QStringLiteral("/certificate.pdf"));
    EXPECT_TRUE(QFile::copy(pdf, folder + QStringLiteral("/certificate.pdf")));
  }
  auto* result = InGuide<QTableWidget>(QStringLiteral("TableWidgetGuideResult"));
  ASSERT_EQ(result->columnCount(), 2);
  int valuesShown = 0;
  for (int column = 0; column < result->columnCount(); ++column) {
    for (int row = 0; row < result->rowCount(); ++row) {
      const QTableWidgetItem* cell = result->item(row, column);
      if (cell == nullptr || cell->text().isEmpty()) continue;
      ++valuesShown;
      EXPECT_TRUE(text.contains(WithoutSpaces(cell->text())))
          << result->verticalHeaderItem(row)->text().toStdString() << " '"
          << cell->text().toStdString() << "' is shown but not in the certificate";
    }
  }
  EXPECT_GT(valuesShown, 20);
  for (const char* value :
       {"Т-17", "L-4521", "2099-12-31", "Иванов", "1184", "N2-118", "2099-06-30", "CH4"}) {
    EXPECT_TRUE(text.contains(WithoutSpaces(QString::fromUtf8(value)))) << value;
  }
  // The certificate of the session: its number, one verdict, when the
  // next calibration is due (six months on), the procedure, the signature
  // line and the program.
  const QString nextDue = QDate::currentDate().addMonths(6).toString(Qt::ISODate);
  for (const QString& field :
       {QStringLiteral("Протокол калибровки № 1"), QStringLiteral("Итог: годен"),
        QStringLiteral("Следующая калибровка") + nextDue, QStringLiteral("Порядок выполнения"),
        QStringLiteral("показание стабильно"), QStringLiteral("срок годности проверен"),
        QStringLiteral("Подпись"), QStringLiteral("zorit-panel") + QStringLiteral(ZORIT_VERSION)}) {
    EXPECT_TRUE(text.contains(WithoutSpaces(field))) << field.toStdString();
  }
  EXPECT_EQ(GuideText(QStringLiteral("LabelGuideVerdict")), QStringLiteral("<b>Итог: годен</b>"));
  // Each certificate gets a number of its own.
  const QString again = PathInTestFolder(QStringLiteral("протокол-2.pdf"));
  AnswerNextGuideFileDialog(again);
  ClickInGuide(QStringLiteral("ButtonGuideSaveCertificate"));
  EXPECT_TRUE(WithoutSpaces(PdfText(again)).contains(WithoutSpaces(QStringLiteral("№ 2"))));
}

// The technician does not wait for the reading to settle: the command goes
// only after a confirmation, and the record says it went without.
TEST_F(GuideFlowTest, CalibrationBeforeTheReadingSettledIsConfirmedAndRecordedSo) {
  HoldReading(1, kZeroGasCounts, 0.02F);
  Entries entries;
  entries.steadySeconds = 3;
  StartGuide(entries);
  EXPECT_FALSE(InGuide<QPushButton>(QStringLiteral("ButtonGuideCalibrate_zero"))->isEnabled());
  Slave().ClearRequests();
  ClickInGuide(QStringLiteral("ButtonGuideOverride_zero"));
  Answer(QMessageBox::Yes);
  ASSERT_TRUE(WaitForStatus("zero", QStringLiteral("Шаг выполнен")))
      << Status("zero").toStdString();
  EXPECT_EQ(RequestsOf(kWriteMultipleFunction).size(), 1u);
  const std::vector<CalibrationRecord> stored = StoredRecords();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(stored[0].steadinessOverridden);
  EXPECT_EQ(stored[0].steadinessWindowMs, 3000);
  EXPECT_TRUE(stored[0].passed) << stored[0].reason;
}

struct Refusal {
  const char* name;
  const char* gas;
  const char* expires;
  // Whether the guide asks about the missing zero first (answered "No").
  bool asksAboutZero;
  const char* said;  // in the span step's status line afterwards
  friend void PrintTo(const Refusal& refusal, std::ostream* os) { *os << refusal.name; }
};

class GuideRefusalTest : public GuideFlowTest, public testing::WithParamInterface<Refusal> {};

// The span is tried with no zero before it: the cylinder and its expiry are
// refused outright, before the question about the zero.
TEST_P(GuideRefusalTest, RefusedSpanSendsNothingAndRecordsNothing) {
  const Refusal& refusal = GetParam();
  HoldReading(1, kSpanGasCounts, 2.52F);
  Entries entries;
  entries.gas = QString::fromUtf8(refusal.gas);
  entries.expires = QString::fromUtf8(refusal.expires);
  StartGuide(entries);
  ClickInGuide(QStringLiteral("ButtonGuideNext_zero"));
  ASSERT_EQ(CurrentPage(), QStringLiteral("GuideStep_value"));
  Slave().ClearRequests();

  CalibrateWhenSteady("value");
  if (refusal.asksAboutZero) {
    Answer(QMessageBox::No);
  }
  WaitForDevice();

  EXPECT_TRUE(Status("value").contains(QString::fromUtf8(refusal.said)))
      << Status("value").toStdString();
  EXPECT_TRUE(RequestsOf(kWriteMultipleFunction).empty()) << "a write went out";
  EXPECT_TRUE(RequestsOf(kReadHoldingFunction).empty()) << "the step went as far as the device";
  EXPECT_TRUE(StoredRecords().empty());
  EXPECT_TRUE(InGuide<QPushButton>(QStringLiteral("ButtonGuideCalibrate_value"))->isEnabled())
      << "the step can be tried again once put right";
}

INSTANTIATE_TEST_SUITE_P(Refusals, GuideRefusalTest,
                         testing::Values(Refusal{"SpanBeforeZero", "2,5", "2099-12-31", true, ""}),
                         [](const testing::TestParamInfo<Refusal>& info) {
                           return std::string(info.param.name);
                         });

// What the first page is given, changed from entries that pass.
struct StartRefusal {
  const char* name;
  void (*change)(WindowDriver::Entries& entries);
  const char* said;  // in the first page's message
  bool blockRead;    // whether the refusal needed the channel's block
  friend void PrintTo(const StartRefusal& refusal, std::ostream* os) { *os << refusal.name; }
};

class GuideStartRefusalTest : public GuideFlowTest,
                              public testing::WithParamInterface<StartRefusal> {};

// A cylinder found wrong on the first page costs no command: the guide stays
// there to be put right, and only the block was read to check the span
// cylinder's concentration against it.
TEST_P(GuideStartRefusalTest, WrongCylinderIsRefusedOnTheFirstPageBeforeAnyCommand) {
  const StartRefusal& refusal = GetParam();
  Entries entries;
  refusal.change(entries);
  Slave().ClearRequests();
  OpenGuide();
  FillGuide(entries);
  ClickInGuide(QStringLiteral("ButtonGuideStart"));
  WaitForDevice();

  const QString message = GuideText(QStringLiteral("LabelGuideStartMessage"));
  EXPECT_TRUE(message.contains(QString::fromUtf8(refusal.said))) << message.toStdString();
  EXPECT_EQ(CurrentPage(), QStringLiteral("GuideStart"));
  EXPECT_TRUE(RequestsOf(kWriteMultipleFunction).empty()) << "a write went out";
  EXPECT_EQ(RequestsOf(kReadHoldingFunction).size(), refusal.blockRead ? 1u : 0u);
  EXPECT_TRUE(StoredRecords().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Entries, GuideStartRefusalTest,
    testing::Values(
        StartRefusal{"CylinderMismatch",
                     [](WindowDriver::Entries& e) { e.gas = QStringLiteral("2,6"); }, "Кал. конц.",
                     true},
        StartRefusal{"ExpiredSpanGas",
                     [](WindowDriver::Entries& e) { e.expires = QStringLiteral("2026-12-01"); },
                     "2026-12-01", false},
        StartRefusal{"ExpiredZeroGas",
                     [](WindowDriver::Entries& e) { e.zeroExpires = QStringLiteral("2020-01-01"); },
                     "2020-01-01", false},
        StartRefusal{"SpanGasWithoutExpiry", [](WindowDriver::Entries& e) { e.expires.clear(); },
                     "срок годности", false},
        StartRefusal{"ZeroGasWithoutLot", [](WindowDriver::Entries& e) { e.zeroLot.clear(); },
                     "без номера партии", false}),
    [](const testing::TestParamInfo<StartRefusal>& info) { return std::string(info.param.name); });

// A cylinder stated to have no lot goes without one, and its record says so.
TEST_F(GuideFlowTest, ACylinderWithNoLotIsRecordedSo) {
  HoldReading(1, kZeroGasCounts, 0.02F);
  Entries entries;
  entries.zeroLot.clear();
  OpenGuide();
  FillGuide(entries);
  InGuide<QCheckBox>(QStringLiteral("CheckBoxGuideNoLotZero"))->click();
  ClickInGuide(QStringLiteral("ButtonGuideStart"));
  ASSERT_TRUE(WaitUntil([this] { return CurrentPage() == QStringLiteral("GuideStep_zero"); }))
      << GuideText(QStringLiteral("LabelGuideStartMessage")).toStdString();
  CalibrateWhenSteady("zero");
  ASSERT_TRUE(WaitForStatus("zero", QStringLiteral("Шаг выполнен")))
      << Status("zero").toStdString();
  const std::vector<CalibrationRecord> stored = StoredRecords();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(stored[0].gasLotNone);
  EXPECT_TRUE(stored[0].gasLot.empty());
  EXPECT_EQ(stored[0].gasExpires, "2099-06-30");
}

// The span gas never reached the sensor: the new point lies next to the
// zero point. The technician puts the old point back. The device had left
// 01 00 in its command registers: the block goes back without them, or it
// would calibrate again.
TEST_F(GuideFlowTest, FailedPointIsUndoneWithTheBlockReadBeforeTheCommand) {
  HoldReading(1, 630, 0.05F);
  StartGuide({});
  ClickInGuide(QStringLiteral("ButtonGuideNext_zero"));
  ParamImage before{};
  ParamImage restored{};
  {
    const auto lock = Slave().ModelLock();
    before = Slave().Model().ParamImageOf(0);
    restored = before;
    for (const std::uint16_t command :
         {kCalZeroCommandRegister, kCalValueCommandRegister, kCalValue2CommandRegister}) {
      PutInt16Field(before, command, 0x0100);
    }
    Slave().Model().SetParamImage(0, before);
  }
  Slave().ClearRequests();
  // The reading is far from the cylinder: the command goes only when the
  // technician says the gas is applied all the same.
  ASSERT_TRUE(WaitUntil([this] {
    return GuideText(QStringLiteral("LabelGuideSteadiness_value")) == QStringLiteral("Стабильно");
  }));
  ASSERT_TRUE(WaitForStatus("value", QStringLiteral("далеко от баллона")))
      << Status("value").toStdString();
  EXPECT_FALSE(InGuide<QPushButton>(QStringLiteral("ButtonGuideCalibrate_value"))->isEnabled());
  ASSERT_TRUE(InGuide<QPushButton>(QStringLiteral("ButtonGuideOverride_value"))->isEnabled());
  ClickInGuide(QStringLiteral("ButtonGuideOverride_value"));
  Answer(QMessageBox::Yes);  // calibrate although the reading is off the gas
  Answer(QMessageBox::Yes);  // no zero in this guide: go on all the same
  ASSERT_TRUE(WaitEnabled(QStringLiteral("ButtonGuideRestore_value")))
      << Status("value").toStdString();
  EXPECT_TRUE(Status("value").contains(QStringLiteral("не выполнен")));
  {
    const auto lock = Slave().ModelLock();
    ASSERT_EQ(Slave().Model().Parameters(0).AdcCalValue, 630);
  }
  EXPECT_EQ(GridValue(QStringLiteral("ValueListEditorParam"), kAdcCalValueRow),
            QStringLiteral("630"));

  // The failure is on record before the choice to undo it.
  {
    const std::vector<CalibrationRecord> failed = StoredRecords();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_TRUE(failed[0].finished);
    EXPECT_FALSE(failed[0].passed);
    EXPECT_FALSE(failed[0].restored);
  }

  ClickInGuide(QStringLiteral("ButtonGuideRestore_value"));
  WaitForDevice();
  ASSERT_TRUE(WaitUntil([this] { return StoredRecords()[0].restored; }));
  // The block is read back and compared with what was written.
  ASSERT_TRUE(WaitForStatus("value", QStringLiteral("совпадает с записанным")))
      << Status("value").toStdString();
  EXPECT_EQ(RequestsOf(kReadHoldingFunction).size(), 3u)
      << "the block before, the command's read back, the restore's read back, and no more";

  const std::vector<Frame> writes = RequestsOf(kWriteMultipleFunction);
  ASSERT_EQ(writes.size(), 2u) << "the command, then the block";
  const Frame header = HexBytes("01 10 00 00 00 1A 34");
  const Frame& restore = writes[1];
  ASSERT_EQ(restore.size(), header.size() + before.size() + 2);
  EXPECT_TRUE(std::equal(header.begin(), header.end(), restore.begin()));
  EXPECT_TRUE(std::equal(restored.begin(), restored.end(), restore.begin() + header.size()))
      << "the block written back is not the one read before the command, command registers "
         "zero";
  {
    const auto lock = Slave().ModelLock();
    EXPECT_EQ(Slave().Model().Parameters(0).AdcCalValue, 1180);
  }
  EXPECT_EQ(GridValue(QStringLiteral("ValueListEditorParam"), kAdcCalValueRow),
            QStringLiteral("1180"));

  const std::vector<CalibrationRecord> stored = StoredRecords();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_FALSE(stored[0].passed);
  EXPECT_FALSE(stored[0].reason.empty());
  EXPECT_TRUE(stored[0].restored);
  EXPECT_TRUE(stored[0].spanWithoutZeroConfirmed);
  EXPECT_TRUE(stored[0].gasFitOverridden);
  EXPECT_FALSE(stored[0].steadinessOverridden);
  EXPECT_EQ(stored[0].pointBefore, 1180);
  EXPECT_EQ(stored[0].pointAfter, 630);
}

// The cable goes while the guide watches the zero gas: the step says so,
// cannot be sent, and nothing is recorded.
TEST_F(GuideFlowTest, LostLineStopsTheStepAndRecordsNothing) {
  HoldReading(1, kZeroGasCounts, 0.02F);
  StartGuide({});
  Slave().PullCable();
  ASSERT_TRUE(WaitForStatus("zero", QStringLiteral("Связь с прибором")))
      << Status("zero").toStdString();
  EXPECT_FALSE(InGuide<QPushButton>(QStringLiteral("ButtonGuideCalibrate_zero"))->isEnabled());
  EXPECT_TRUE(InGuide<QPushButton>(QStringLiteral("ButtonGuideRetry_zero"))->isVisible());
  WaitForDevice();
  EXPECT_TRUE(StoredRecords().empty());
}

// The cable goes while the reading settles after the command: the new point
// was never checked, and the old one is offered back once the line is.
TEST_F(GuideFlowTest, ALineLostWhileSettlingOffersTheOldPointOnceTheLineIsBack) {
  HoldReading(1, kZeroGasCounts, 0.02F);
  Entries entries;
  entries.steadySeconds = 3;
  StartGuide(entries);
  CalibrateWhenSteady("zero");
  ASSERT_TRUE(WaitForStatus("zero", QStringLiteral("Точка принята")))
      << Status("zero").toStdString();
  Slave().PullCable();
  ASSERT_TRUE(WaitForStatus("zero", QStringLiteral("новая точка не проверена")))
      << Status("zero").toStdString();
  auto* restore = InGuide<QPushButton>(QStringLiteral("ButtonGuideRestore_zero"));
  EXPECT_TRUE(restore->isVisible());
  EXPECT_FALSE(restore->isEnabled()) << "offered while there is no line to write on";

  Slave().PlugCable();
  TypePort(QString::fromStdString(Slave().PortPath()));
  Click(QStringLiteral("SpeedButtonConnect"));
  ASSERT_TRUE(WaitEnabled(QStringLiteral("ButtonGuideRestore_zero")));
  ClickInGuide(QStringLiteral("ButtonGuideRestore_zero"));
  ASSERT_TRUE(WaitForStatus("zero", QStringLiteral("совпадает с записанным")))
      << Status("zero").toStdString();
  const std::vector<CalibrationRecord> stored = StoredRecords();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_FALSE(stored[0].passed);
  EXPECT_TRUE(stored[0].finished);
  EXPECT_TRUE(stored[0].restored);
  EXPECT_NE(stored[0].reason.find("новая точка не проверена"), std::string::npos)
      << stored[0].reason;
  EXPECT_NE(stored[0].note.find("совпадает"), std::string::npos) << stored[0].note;
}

// A store that could not take the steps' records: the guide says why on
// its first page, sends nothing, and can be started again once put right.
struct UnwritableStore {
  const char* name;
  void (*make)(const std::filesystem::path& path);
  const char* reason;
  friend void PrintTo(const UnwritableStore& store, std::ostream* os) { *os << store.name; }
};

void KeptStore(const std::filesystem::path& path) {
  CalibrationRecord kept;
  kept.time = "2026-12-15T10:04:05+03:00";
  kept.tag = "kept";
  kept.kind = "zero";
  RecordStore(path).Add(kept);
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class GuideUnwritableStoreTest : public GuideFlowTest,
                                 public testing::WithParamInterface<UnwritableStore> {};

TEST_P(GuideUnwritableStoreTest, IsRefusedBeforeAnythingIsSent) {
  const UnwritableStore& store = GetParam();
  const std::filesystem::path path = RecordsPath().toStdString();
  store.make(path);
  const std::string kept = ReadWhole(path);
  const std::filesystem::path folder = path.parent_path();
  if (std::string(store.name) == "ReadOnlyFolder") {
    std::filesystem::permissions(
        folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  {
    const test::PermissionChecks checked;
    Slave().ClearRequests();
    OpenGuide();
    FillGuide({});
    ClickInGuide(QStringLiteral("ButtonGuideStart"));
    const QString message = GuideText(QStringLiteral("LabelGuideStartMessage"));
    EXPECT_TRUE(message.contains(RecordsPath()) &&
                message.contains(QString::fromUtf8(store.reason)) &&
                message.contains(QStringLiteral("ничего не отправлено")))
        << message.toStdString();
    WaitForDevice();
  }
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_EQ(CurrentPage(), QStringLiteral("GuideStart"));
  EXPECT_TRUE(InGuide<QPushButton>(QStringLiteral("ButtonGuideStart"))->isEnabled());
  EXPECT_TRUE(RequestsOf(kReadHoldingFunction).empty()) << "the guide went as far as the device";
  EXPECT_TRUE(RequestsOf(kWriteMultipleFunction).empty()) << "a write went out";
  EXPECT_EQ(ReadWhole(path), kept);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, GuideUnwritableStoreTest,
    testing::Values(UnwritableStore{"ReadOnlyFile",
                                    [](const std::filesystem::path& path) {
                                      KeptStore(path);
                                      std::filesystem::permissions(
                                          path, std::filesystem::perms::owner_read);
                                    },
                                    "cannot be written"},
                    UnwritableStore{"ReadOnlyFolder", KeptStore, "cannot be written"},
                    UnwritableStore{"NotADatabase",
                                    [](const std::filesystem::path& path) {
                                      std::ofstream(path, std::ios::binary) << "время,канал\r\n";
                                    },
                                    "file is not a database"},
                    UnwritableStore{"AnotherProgramsDatabase",
                                    [](const std::filesystem::path& path) {
                                      RunSql(path, "CREATE TABLE songs (title TEXT);");
                                    },
                                    "another program's database"},
                    UnwritableStore{"SchemaOneNewer",
                                    [](const std::filesystem::path& path) {
                                      KeptStore(path);
                                      RunSql(path,
                                             "PRAGMA user_version = " +
                                                 std::to_string(RecordStore::kSchemaVersion + 1));
                                    },
                                    "written by a newer program"}),
    [](const testing::TestParamInfo<UnwritableStore>& info) {
      return std::string(info.param.name);
    });

// The store took writes when the guide started, and no longer does when the
// command is due: the command does not go without its row.
TEST_F(GuideFlowTest, AStoreThatStopsTakingWritesStopsTheCommand) {
  HoldReading(1, kZeroGasCounts, 0.02F);
  StartGuide({});
  const std::filesystem::path folder =
      std::filesystem::path(RecordsPath().toStdString()).parent_path();
  std::filesystem::permissions(
      folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  {
    const test::PermissionChecks checked;
    Slave().ClearRequests();
    CalibrateWhenSteady("zero");
    EXPECT_TRUE(WaitForStatus("zero", QStringLiteral("запись калибровки невозможна")))
        << Status("zero").toStdString();
    WaitForDevice();
  }
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_TRUE(Status("zero").contains(QStringLiteral("cannot be written")))
      << Status("zero").toStdString();
  EXPECT_TRUE(RequestsOf(kWriteMultipleFunction).empty()) << "the command went without its row";
  EXPECT_TRUE(StoredRecords().empty());
  EXPECT_TRUE(WaitEnabled(QStringLiteral("ButtonGuideCalibrate_zero")))
      << "the step cannot be tried again once the store is put right";
}

TEST_F(GuideFlowTest, DisconnectedPanelSaysSoAndStaysOnTheFirstPage) {
  Click(QStringLiteral("SpeedButtonDisconnect"));
  OpenGuide();
  FillGuide({});
  ClickInGuide(QStringLiteral("ButtonGuideStart"));
  ASSERT_TRUE(WaitUntil([this] {
    return GuideText(QStringLiteral("LabelGuideStartMessage")).contains(QStringLiteral("отключён"));
  })) << GuideText(QStringLiteral("LabelGuideStartMessage")).toStdString();
  EXPECT_EQ(CurrentPage(), QStringLiteral("GuideStart"));
}

}  // namespace
}  // namespace zorit::test
