#pragma once
// One calibration step of the guide (zero, value or value 2), one page of
// it: the live reading and its steadiness, the command once the reading is
// steady (or the technician confirmed going without), the block read back
// and the new point checked, then the reading settling within the
// tolerance. A failed point can be undone by writing back the block read
// just before the command. Every step that sends its command has its row
// written first and completed as the step ends, passed or not; a step
// refused before the command (a store that cannot take its row included)
// sends no command and records nothing.

#include <QString>
#include <QWidget>
#include <chrono>
#include <optional>

#include "calibration_checks/calibration_checks.h"
#include "device/param_block.h"
#include "records/calibration_record.h"
#include "session/calibrations.h"

class QLabel;
class QPushButton;

namespace zorit::ui {

class DeviceJobs;
class ReadingWatch;
struct GuideState;
struct JobAnswer;
struct Cylinder;

class GuideStep : public QWidget {
  Q_OBJECT
 public:
  GuideStep(const Calibration& calibration, GuideState& state, DeviceJobs& jobs, QWidget* parent);
  // A step left half done is recorded as failed.
  ~GuideStep() override;

  const Calibration& Which() const { return calibration_; }
  // The page is shown: the reading is watched from now on.
  void Enter();
  // The page is left: the watch stops and what happened is recorded.
  void Leave();
  // Whether this step recorded a pass.
  bool Passed() const { return phase_ == Phase::Passed; }
  // "Шаг page из pages".
  void SetPosition(int page, int pages);

 signals:
  // "Далее" (or "Пропустить" before the command).
  void Next();
  // "Назад", offered while no command of the guide went out.
  void Back();
  // "Отмена".
  void Cancel();

 private:
  enum class Phase {
    Watching,  // waiting for a steady reading
    Sending,   // the block before, then the command and its read back
    Settling,  // the command taken; waiting for the as-left reading
    Failed,    // the step failed after its command; may be undone
    Passed,
    Stopped,  // the line is gone; nothing can be sent until a retry
  };

  void BuildPage();
  // The span cylinder of a span step; null for zero.
  const Cylinder* Gas() const;
  // The cylinder the step's gas comes from, zero gas included.
  const Cylinder& CylinderUsed() const;
  double GasConcentration() const;
  void ReadingCame();
  void Refresh();
  QString ObjectName(const char* role) const;

  void CalibrateClicked();
  void OverrideClicked();
  void BackClicked();
  struct Overrides {
    bool steadiness = false;
    bool gasFit = false;
  };
  void Send(Overrides overrides);
  void SendConfirmed(Overrides overrides, bool withoutZero);
  void BeforeRead(const JobAnswer& answer);
  void CommandAnswered(const JobAnswer& answer);
  void Settled(double asLeft);
  void Refuse(const QString& reason);
  void Stop(const QString& message);
  // The step failed after its command; canRestore offers the block before.
  void Fail(const std::string& reason, bool canRestore);
  void Pass();
  void RestoreClicked();
  void Restored(const JobAnswer& answer);
  // The block read back after a restore, against what was written.
  void RestoreChecked(const JobAnswer& answer);
  void RestoreEnded(const std::string& note);
  void RetryClicked();
  void NextClicked();
  // Whether the step's row was written ahead of its command.
  bool Begun() const;
  // Writes what the step came to over its row; a failure is said on the page.
  void Save();
  // Takes the row back: the command was dropped before it went.
  void Withdraw();
  // Saves the step's record if it waits to be written, and lets it go.
  void Record();
  void Say(const QString& text);

  const Calibration& calibration_;
  GuideState& state_;
  DeviceJobs& jobs_;
  ReadingWatch* watch_;
  Phase phase_ = Phase::Watching;
  bool steady_ = false;
  SteadinessHold hold_;
  // Why the reading does not fit the gas; empty when it does.
  QString offGas_;
  // The step's failure, which what follows (a restore) is said after.
  QString failure_;
  // The record of the step in progress, from the command on; its id once
  // its row is written.
  std::optional<CalibrationRecord> record_;
  std::optional<ParamImage> before_;
  bool canRestore_ = false;
  std::chrono::steady_clock::time_point settlingSince_;

  QLabel* counter_;
  QLabel* instruction_;
  QLabel* reading_;
  QLabel* steadiness_;
  QLabel* status_;
  QPushButton* calibrate_;
  QPushButton* override_;
  QPushButton* restore_;
  QPushButton* retry_;
  QPushButton* next_;
  QPushButton* back_;
  QPushButton* cancel_;
  // While a restore waits for a lost line to come back.
  class QTimer* lineBack_;
};

}  // namespace zorit::ui
