// The bump test in the panel against the simulated device with a test gas
// cylinder at a channel's sensor: a good sensor passes with the response
// time of its time constant, a tired one fails and is offered the guided
// calibration, expired gas sends and records nothing, and a test that does
// not run to its end is kept as "прервано". Nothing is ever written to the
// device.

#include "app/bump_test/bump_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <ostream>

#include "app/bump_test/bump_curve_painter.h"
#include "app/bump_test/bump_curve_view.h"
#include "app/calibration/guide_window.h"
#include "device/param_block.h"
#include "records/record_store.h"
#include "tests/app/calibration_guide_fixture.h"

namespace zorit::test {
namespace {

using namespace std::chrono_literals;
using Phase = ui::BumpWindow::Phase;

// Long enough for an exposure to its plateau and the way back with a time
// constant of 8 s, on a busy machine.
constexpr std::chrono::milliseconds kExposureLimit{90000};

struct BumpEntries {
  int channel = 1;
  QString tag = QStringLiteral("КС-12");
  QString technician = QStringLiteral("Иванов И. И.");
  QString gas = QStringLiteral("2,5");
  QString unit = QStringLiteral("% НКПР");
  QString lot = QStringLiteral("L-0917");
  QString expires = QStringLiteral("2099-12-31");
  double band = 0.2;
  int timeLimitSeconds = 60;
};

class BumpWindowTest : public GuideTest {
 protected:
  ui::BumpWindow& OpenBump() {
    PressShortcut(Qt::Key_B);
    ui::BumpWindow* bump = Calibration().Bump();
    EXPECT_NE(bump, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(bump));
    return *bump;
  }

  template <class Control = QWidget>
  Control* InBump(const QString& name) const {
    return FindIn<Control>(*Calibration().Bump(), name);
  }

  void ClickInBump(const QString& name) { ClickIn(*Calibration().Bump(), name); }

  void TypeInBump(const QString& name, const QString& text) {
    TypeIn(*Calibration().Bump(), name, text);
  }

  QString BumpText(const QString& labelName) const {
    const auto* label = InBump<QLabel>(labelName);
    return label ? label->text() : QString();
  }

  void FillBump(const BumpEntries& entries) {
    OpenBump();
    InBump<QComboBox>(QStringLiteral("ComboBoxBumpChannel"))->setCurrentIndex(entries.channel - 1);
    TypeInBump(QStringLiteral("LineEditBumpTag"), entries.tag);
    TypeInBump(QStringLiteral("LineEditBumpTechnician"), entries.technician);
    TypeInBump(QStringLiteral("LineEditBumpGas"), entries.gas);
    InBump<QComboBox>(QStringLiteral("ComboBoxBumpUnit"))->setCurrentText(entries.unit);
    TypeInBump(QStringLiteral("LineEditBumpLot"), entries.lot);
    TypeInBump(QStringLiteral("LineEditBumpExpires"), entries.expires);
    InBump<QDoubleSpinBox>(QStringLiteral("SpinBoxBumpBand"))->setValue(entries.band);
    InBump<QSpinBox>(QStringLiteral("SpinBoxBumpLimit"))->setValue(entries.timeLimitSeconds);
  }

  // The first page filled in and "Далее" pressed; waits for the baseline.
  void StartBump(const BumpEntries& entries) {
    FillBump(entries);
    ClickInBump(QStringLiteral("ButtonBumpStart"));
    ASSERT_TRUE(WaitUntil([this] {
      return Calibration().Bump()->CurrentPhase() == Phase::Baseline;
    })) << BumpText(QStringLiteral("LabelBumpSetupMessage")).toStdString();
  }

  // A cylinder connected to channel's sensor, its valve closed.
  void ConnectCylinder(int channel, double concentration, double sensitivity,
                       std::chrono::milliseconds tau) {
    const auto lock = Slave().ModelLock();
    Slave().Model().SupplyGas({.channel = channel - 1,
                               .concentration = concentration,
                               .sensitivity = sensitivity,
                               .timeConstant = tau});
  }

  void SwitchGas(bool on) {
    const auto lock = Slave().ModelLock();
    Slave().Model().Gas()->Switch(on, Slave().SinceStart());
  }

  // Once the baseline is steady: the valve opened and "Газ подан" pressed.
  void ApplyGas() {
    auto* gasOn = InBump<QPushButton>(QStringLiteral("ButtonBumpGasOn"));
    ASSERT_TRUE(WaitUntil([gasOn] { return gasOn->isEnabled(); }, 30s))
        << BumpText(QStringLiteral("LabelBumpStatus")).toStdString();
    SwitchGas(true);
    ClickInBump(QStringLiteral("ButtonBumpGasOn"));
    ASSERT_EQ(Calibration().Bump()->CurrentPhase(), Phase::Exposed)
        << "the test did not start: " << errors_.Messages().join(' ').toStdString();
  }

  // Once the exposure is over: the valve closed and "Газ снят" pressed;
  // then the wait for the verdict.
  void RemoveGasAndWaitForTheVerdict() {
    ASSERT_TRUE(
        WaitUntil([this] { return Calibration().Bump()->CurrentPhase() == Phase::AwaitingRemoval; },
                  kExposureLimit));
    SwitchGas(false);
    ClickInBump(QStringLiteral("ButtonBumpGasOff"));
    ASSERT_TRUE(WaitUntil([this] { return Calibration().Bump()->CurrentPhase() == Phase::Done; },
                          kExposureLimit));
  }

  std::vector<BumpRecord> StoredBumps() const {
    return RecordStore(RecordsPath().toStdString()).ListBumps();
  }

  // Reads only: no 06 or 10 request went to the device.
  void ExpectNothingWritten() const {
    for (const auto& frame : Requests()) {
      ASSERT_GE(frame.size(), 2u);
      EXPECT_TRUE(frame[1] == kReadHoldingFunction || frame[1] == kReadInputFunction)
          << "function " << int{frame[1]};
    }
  }

  QString Figure(int row) const {
    auto* table = InBump<QTableWidget>(QStringLiteral("TableBumpFigures"));
    return table->item(row, 1) ? table->item(row, 1)->text() : QString();
  }

  // With ZORIT_BUMP_SNAPSHOT set, a picture of the window as it shows now
  // goes to that path.
  void SnapshotBump() {
    const QString path = qEnvironmentVariable("ZORIT_BUMP_SNAPSHOT");
    if (path.isEmpty()) return;
    const QPixmap picture = Calibration().Bump()->grab();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
  }
};

// The methane channel with a good sensor of time constant 8 s: the reading
// reaches the gas, trips "Верхний порог 1" on the way, and comes back once
// the gas is off; t90 is 2.3 time constants. (The channel leaves the works
// reading 1.2 in room air over a threshold of 1.0, which no gas could trip:
// the threshold is set above the room's reading first.)
TEST_F(BumpWindowTest, AGoodSensorPassesWithTheT90OfItsTimeConstant) {
  {
    const auto lock = Slave().ModelLock();
    ParamBlock block = Slave().Model().Parameters(0);
    block.UpperThreshold1 = 1.8F;
    Slave().Model().SetParameters(0, block);
  }
  ConnectCylinder(1, 2.5, 1.0, 8s);
  StartBump({});
  ApplyGas();
  RemoveGasAndWaitForTheVerdict();

  const BumpRecord& shown = Calibration().Bump()->Record();
  EXPECT_EQ(shown.result, kBumpPassedKey) << shown.reason;
  EXPECT_EQ(BumpText(QStringLiteral("LabelBumpVerdict")), QStringLiteral("Результат: годен"));
  ASSERT_TRUE(shown.t90.has_value());
  EXPECT_NEAR(*shown.t90, 2.3 * 8.0, 0.1 * 2.3 * 8.0);
  ASSERT_TRUE(shown.alarm.has_value()) << "the gas trips the first upper threshold";
  EXPECT_NEAR(shown.alarmThreshold.value_or(0.0), 1.8, 1e-6) << "the channel's «Верхний порог 1»";
  ASSERT_TRUE(shown.recovery.has_value());
  EXPECT_LE(*shown.recovery, 120.0);
  ASSERT_TRUE(shown.removedAtMs.has_value());
  EXPECT_EQ(Figure(3), QLocale().toString(*shown.t90, 'f', 1) + QStringLiteral(" с"));
  EXPECT_FALSE(InBump<QPushButton>(QStringLiteral("ButtonBumpCalibrate"))->isVisible());

  const std::vector<BumpRecord> stored = StoredBumps();
  ASSERT_EQ(stored.size(), 1u);
  // The store keeps readings to a thousandth; the figures as they are.
  const BumpRecord& kept = stored[0];
  EXPECT_EQ(kept.result, shown.result);
  EXPECT_EQ(kept.t50, shown.t50);
  EXPECT_EQ(kept.t90, shown.t90);
  EXPECT_EQ(kept.alarm, shown.alarm);
  EXPECT_EQ(kept.recovery, shown.recovery);
  EXPECT_EQ(kept.removedAtMs, shown.removedAtMs);
  EXPECT_EQ(kept.baseline, shown.baseline);
  ASSERT_EQ(kept.curve.size(), shown.curve.size());
  for (std::size_t i = 0; i < kept.curve.size(); ++i) {
    EXPECT_EQ(kept.curve[i].ms, shown.curve[i].ms);
    ASSERT_EQ(kept.curve[i].value.has_value(), shown.curve[i].value.has_value());
    if (kept.curve[i].value) {
      EXPECT_NEAR(*kept.curve[i].value, *shown.curve[i].value, 0.00051);
    }
  }
  EXPECT_EQ(stored[0].program, "zorit-panel");
  EXPECT_EQ(stored[0].tag, "КС-12");
  EXPECT_EQ(stored[0].channelName, "CH4");
  EXPECT_EQ(stored[0].gasLot, "L-0917");
  EXPECT_EQ(stored[0].gasUnit, "% НКПР");

  auto* curve = InBump<ui::BumpCurveView>(QStringLiteral("BumpCurve"));
  EXPECT_EQ(curve->Shown().curve, shown.curve);
  EXPECT_GT(PixelsOfColour(*curve, ui::BumpCurveColour()), 100) << "the curve is drawn";
  ExpectNothingWritten();
  SnapshotBump();
}

// The oxygen channel bump-tested with a lean mixture, its sensor tired: the
// reading falls, passes "Ниж. порог 1" on its way, but covers only half of
// the way to the gas. The failed channel is offered the guided calibration,
// for its own channel and tag.
TEST_F(BumpWindowTest, ATiredOxygenSensorFailsAndIsOfferedTheGuidedCalibration) {
  ConnectCylinder(2, 17.0, 0.5, 1s);
  BumpEntries entries;
  entries.channel = 2;
  entries.gas = QStringLiteral("17,0");
  entries.unit = QStringLiteral("% об.");
  entries.band = 0.4;
  entries.timeLimitSeconds = 15;
  StartBump(entries);
  ApplyGas();
  RemoveGasAndWaitForTheVerdict();

  const BumpRecord& shown = Calibration().Bump()->Record();
  EXPECT_EQ(shown.result, kBumpFailedKey);
  EXPECT_EQ(shown.alarmThreshold, 19.5) << "«Ниж. порог 1» of the oxygen channel";
  EXPECT_TRUE(shown.alarm.has_value()) << "the threshold lies within the tired sensor's reach";
  EXPECT_NE(shown.reason.find("не дошло до 80 %"), std::string::npos) << shown.reason;
  EXPECT_TRUE(BumpText(QStringLiteral("LabelBumpVerdict"))
                  .startsWith(QStringLiteral("Результат: не годен")));
  ASSERT_EQ(StoredBumps().size(), 1u);
  EXPECT_EQ(StoredBumps()[0].result, kBumpFailedKey);
  ExpectNothingWritten();

  ClickInBump(QStringLiteral("ButtonBumpCalibrate"));
  ASSERT_NE(Calibration().Guide(), nullptr);
  EXPECT_EQ(InGuide<QComboBox>(QStringLiteral("ComboBoxGuideChannel"))->currentIndex(), 1);
  EXPECT_EQ(InGuide<QLineEdit>(QStringLiteral("LineEditGuideTag"))->text(),
            QStringLiteral("КС-12"));
}

// The test is offered where the reading shows and beside the calibration.
TEST_F(BumpWindowTest, OpensFromTheMeasurementTablesAndTheCalibrationPage) {
  for (const char* place : {"ValueListEditorMeas", "ValueListEditorMeas2", "GroupBoxCal"}) {
    SCOPED_TRACE(place);
    ChooseFromContextMenu(QString::fromLatin1(place), QStringLiteral("ActionBumpTest"));
    ui::BumpWindow* bump = Calibration().Bump();
    ASSERT_NE(bump, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(bump));
    bump->close();
    ASSERT_TRUE(WaitUntil([this] { return Calibration().Bump() == nullptr; }))
        << "a closed window is gone";
  }
}

// A cylinder past its date proves nothing: refused on the first page,
// before anything is sent or kept.
TEST_F(BumpWindowTest, AnExpiredCylinderSendsAndRecordsNothing) {
  BumpEntries entries;
  entries.expires = QStringLiteral("2020-01-31");
  FillBump(entries);
  WaitForDevice();
  Slave().ClearRequests();
  ClickInBump(QStringLiteral("ButtonBumpStart"));
  WaitForDevice();
  EXPECT_TRUE(
      BumpText(QStringLiteral("LabelBumpSetupMessage")).startsWith(QStringLiteral("Отказано")))
      << BumpText(QStringLiteral("LabelBumpSetupMessage")).toStdString();
  EXPECT_EQ(Calibration().Bump()->CurrentPhase(), Phase::Setup);
  EXPECT_TRUE(RequestsOf(kReadHoldingFunction).empty()) << "the block was not even read";
  EXPECT_TRUE(StoredBumps().empty());
}

// However a test stops before its end, its record, written as the gas went
// on, says it was broken off and why, with the curve as far as it got.
struct EndCase {
  const char* name;
  std::function<void(BumpWindowTest&)> end;
  const char* why;

  friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

class BumpEndTest : public BumpWindowTest, public ::testing::WithParamInterface<EndCase> {
 public:
  void PullTheCable() { Slave().PullCable(); }
  void Abort() {
    ClickInBump(QStringLiteral("ButtonBumpAbort"));
    AnswerIn(*Calibration().Bump(), QMessageBox::Yes);
  }
  void CloseTheWindow() { Calibration().Bump()->close(); }
};

TEST_P(BumpEndTest, TheRecordSaysTheTestWasBrokenOff) {
  ConnectCylinder(1, 2.5, 1.0, 8s);
  StartBump({});
  ApplyGas();
  ASSERT_TRUE(WaitUntil([this] { return Calibration().Bump()->Record().curve.size() >= 2; }));
  GetParam().end(*this);
  ASSERT_TRUE(WaitUntil([this] {
    const auto stored = StoredBumps();
    return stored.size() == 1 && stored[0].finished;
  }));
  const BumpRecord stored = StoredBumps()[0];
  EXPECT_EQ(stored.result, kBumpInterruptedKey);
  EXPECT_EQ(stored.reason.rfind(std::string("прервано: ") + GetParam().why, 0), 0u)
      << stored.reason;
  EXPECT_GE(stored.curve.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, BumpEndTest,
    ::testing::Values(
        EndCase{"LineLost", [](BumpWindowTest& t) { static_cast<BumpEndTest&>(t).PullTheCable(); },
                "линия оборвана"},
        EndCase{"Aborted", [](BumpWindowTest& t) { static_cast<BumpEndTest&>(t).Abort(); },
                "остановлен вручную"},
        EndCase{"WindowClosed",
                [](BumpWindowTest& t) { static_cast<BumpEndTest&>(t).CloseTheWindow(); },
                "окно закрыто"}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorit::test
