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

 signals:
  // "Далее" (or "Пропустить" before the command).
  void Next();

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
  const Cylinder* Gas() const;
  double GasConcentration() const;
  void ReadingCame();
  void Refresh();
  QString ObjectName(const char* role) const;

  void CalibrateClicked();
  void OverrideClicked();
  void Send(bool steadinessOverridden);
  void SendConfirmed(bool steadinessOverridden, bool withoutZero);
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
  // The record of the step in progress, from the command on; its id once
  // its row is written.
  std::optional<CalibrationRecord> record_;
  std::optional<ParamImage> before_;
  bool canRestore_ = false;
  std::chrono::steady_clock::time_point settlingSince_;

  QLabel* instruction_;
  QLabel* reading_;
  QLabel* steadiness_;
  QLabel* status_;
  QPushButton* calibrate_;
  QPushButton* override_;
  QPushButton* restore_;
  QPushButton* retry_;
  QPushButton* next_;
};

}  // namespace zorit::ui
