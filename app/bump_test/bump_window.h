#pragma once
// "Проверка газом (бамп-тест)": proves one channel sees its gas and trips
// its first alarm in time, and comes back once the gas is off, without
// touching its calibration. The first page takes the device's tag, the
// technician, the cylinder and the pass rule, checks the cylinder, and reads
// the channel's block for its thresholds and name; the second watches the
// reading: steady before the gas (the baseline), then from "Газ подан" the
// curve, from "Газ снят" the way back; then the verdict with the curve.
// Nothing is written to the device: the reads go through the main window's
// device thread like every job, and the test is kept in the records from
// the moment the gas goes on, so a test that never ends stays "прервано".

#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "app/calibration/cylinder_fields.h"
#include "bump_test/bump_analysis.h"
#include "bump_test/bump_recording.h"
#include "calibration_checks/calibration_checks.h"
#include "device/param_block.h"
#include "records/bump_record.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;

namespace zorit {
class RecordStore;
}

namespace zorit::ui {

class BumpCurveView;
class DeviceJobs;
class DeviceResults;
class ReadingWatch;
struct JobAnswer;

class BumpWindow : public QWidget {
  Q_OBJECT
 public:
  struct Panel {
    // The records; throws RecordStoreError when the file cannot be opened.
    std::function<RecordStore&()> store;
    // Opens the guided calibration for a channel of the device tagged so.
    std::function<void(int channel, const QString& tag)> calibrate;
  };

  enum class Phase {
    Setup,            // the first page
    Baseline,         // waiting for a steady reading before the gas
    Exposed,          // the gas is on
    AwaitingRemoval,  // the exposure is over: the gas is to come off
    Recovering,       // the gas is off: the reading is to come back
    Done,             // the verdict is shown
  };

  BumpWindow(DeviceResults& results, Panel panel, QWidget* parent);
  ~BumpWindow() override;

  Phase CurrentPhase() const { return phase_; }
  // The test as far as it got; the whole record once done.
  const BumpRecord& Record() const { return record_; }
  // Chooses the channel on the first page, while no test runs.
  void ChooseChannel(int channel);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* BuildSetupPage();
  QWidget* BuildTestPage();
  BumpPlan PlanFromPage() const;
  void StartClicked();
  void ParamsRead(const JobAnswer& answer);
  void ShowSetup(const QString& message);
  void ReadingCame();
  void WatchBaseline(const std::optional<double>& value);
  void FollowCurve(const std::optional<double>& value);
  void ShowCurveSoFar();
  void GasOnClicked();
  void GasOffClicked();
  void AbortClicked();
  void LineLost(const QString& why);
  void Finish(const std::optional<std::string>& stoppedWhy);
  void ShowVerdict();
  void ShowFigures(const BumpResult& result);
  bool UnderWay() const;
  void Refresh();
  std::chrono::milliseconds SinceApplied() const;

  Panel panel_;
  DeviceJobs* jobs_;
  ReadingWatch* watch_;
  QStackedWidget* pages_;
  Phase phase_ = Phase::Setup;

  BumpPlan plan_;
  ParamBlock block_;
  BumpRule rule_;
  BumpCurve curve_;
  BumpRecord record_;
  SteadinessHold hold_;
  std::optional<double> steadyBaseline_;
  std::chrono::steady_clock::time_point applied_;
  std::chrono::steady_clock::time_point removed_;

  // The first page.
  QComboBox* channel_;
  QLineEdit* tag_;
  QLineEdit* technician_;
  CylinderFields cylinder_;
  QComboBox* unit_;
  QDoubleSpinBox* reach_;
  QCheckBox* checkAlarm_;
  QSpinBox* timeLimit_;
  QSpinBox* recoveryLimit_;
  QDoubleSpinBox* band_;
  QSpinBox* interval_;
  QLabel* setupMessage_;
  QPushButton* start_;

  // The test's page.
  QLabel* instruction_;
  QLabel* reading_;
  QLabel* status_;
  BumpCurveView* curveView_;
  QLabel* verdict_;
  QTableWidget* figures_;
  QPushButton* gasOn_;
  QPushButton* gasOff_;
  QPushButton* abort_;
  QPushButton* calibrate_;
  QPushButton* again_;
};

}  // namespace zorit::ui
