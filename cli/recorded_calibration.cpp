// calibrate --record: a calibration step with the checks of the panel's
// guide, kept in the calibration records. Before the command (nothing sent
// but reads when one fails): the gas not expired, a zero of the device's
// channel before a span, the cylinder matching the channel's parameter, and a
// steady reading. After it: the point moved and lies where a working sensor
// puts it, and the reading settles within the tolerance. The step's row is
// written before the command goes and completed whatever happens after it;
// a run killed in between leaves the row saying so. With
// --restore-on-failure a failed step puts the block read before it back.

#include <chrono>
#include <memory>
#include <ostream>

#include "calibration_checks/calibration_checks.h"
#include "calibration_checks/check_texts.h"
#include "calibration_checks/step_record.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/interruption.h"
#include "cli/open_device.h"
#include "cli/records_file.h"
#include "cli/steady_wait.h"
#include "device/block_fields.h"
#include "device/measurement_csv.h"
#include "device/register_map.h"
#include "device/text_conversions.h"
#include "link/port_names.h"
#include "records/record_store.h"

namespace zorit::cli {
namespace {

// A recorded step always waits for a steady reading, by the trend window's
// rule when --wait-stable does not give the time.
constexpr std::chrono::milliseconds kRecordedSteadiness{15000};

bool IsSpan(const Calibration& calibration) {
  return calibration.commandRegister != kCalZeroCommandRegister;
}

// A check that failed before the command: nothing to record, exit status 1.
void Require(const CheckResult& check) {
  if (!check.passed) throw CommandFailure(kDeviceFailed, check.reason + "; nothing was sent");
}

// Whether the device's channel had its zero calibrated before a span: its
// newest zero passed. A span that failed since moved the span point, not
// the zero, so it is tried again without a new zero.
bool ZeroCameFirst(const RecordStore& store, const std::string& tag, int channel) {
  for (const CalibrationRecord& record : store.List({.tag = tag, .channel = channel})) {
    if (record.kind == CalZero().name) return record.passed;
  }
  return false;
}

// One recorded step from its command on: its row is written first, and
// every way the step ends completes it.
class RecordedStep {
 public:
  RecordedStep(DeviceSession& device, RecordStore& store, const CalibrateOptions& options,
               const Calibration& calibration, const ParamImage& before, CalibrationRecord record,
               char decimalSeparator, std::ostream& out)
      : device_(device),
        store_(store),
        options_(options),
        calibration_(calibration),
        before_(before),
        record_(std::move(record)),
        separator_(decimalSeparator),
        out_(out) {}

  // The command, the read back, the point's checks and the as-left reading.
  int Run(const SteadyWait& wait, std::ostream& err) {
    record_.time = Iso8601Local(std::chrono::system_clock::now(), false);
    WriteAhead();
    const CalibrationOutcome outcome = device_.Calibrate(record_.channel, calibration_);
    if (!outcome.Ok()) Fail(outcome.failure);
    if (!outcome.readBack) Fail(check_texts::ReadBackFailed(outcome.readBackFailure));
    const ParamBlock before = DecodeParamBlock(before_);
    const ParamBlock after = DecodeParamBlock(*outcome.readBack);
    RecordBlockAfter(record_, calibration_, after,
                     store_.Sensitivities(record_.tag, record_.channel, record_.kind));
    const FieldSpec& point = ParamRows()[RowOfField(ParamRows(), calibration_.pointField)];
    out_ << point.caption << '\t' << FieldText(*outcome.readBack, point, separator_) << std::endl;
    FailUnless(CheckPointMoved(calibration_, before, after));
    FailUnless(CheckNewPoint(calibration_, before, after));

    const SteadyWaitOutcome settled =
        WaitForSteadyReading(device_, record_.channel, wait, separator_, err);
    if (settled.interrupted) {
      Fail(check_texts::InterruptedAfterCommand(), InterruptionStatus());
    }
    record_.asLeft = settled.check.newest;
    if (settled.check.newest) {
      const FieldSpec& reading = MeasRows()[RowOfField(MeasRows(), "Concentration")];
      out_ << "после калибровки\t" << FieldText(settled.lastPoll.image, reading, separator_)
           << std::endl;
    }
    if (!settled.check.passed) {
      Fail(settled.check.newest ? check_texts::AsLeftNotSteady(DescribeSteadiness(
                                      settled.check.steadiness, wait.rule, separator_))
                                : settled.check.reason);
    }
    FailUnless(
        CheckAsLeft(*record_.asLeft, record_.gasConcentration, record_.tolerance, separator_));
    FailUnless(
        CheckSensitivityGrade(record_.sensitivityVsFirst, record_.sensitivityGrade, separator_));

    record_.passed = true;
    Keep();
    return kDone;
  }

 private:
  // The row that says the command went, before it goes: no command
  // without its record.
  void WriteAhead() {
    try {
      record_.id = store_.Begin(record_);
    } catch (const RecordStoreError& e) {
      throw CommandFailure(kBadInput, std::string("calibration records: ") + e.what() +
                                          "; the command was not sent");
    }
  }

  void FailUnless(const CheckResult& check) {
    if (!check.passed) Fail(check.reason);
  }

  // Ends the step as failed: the old block back when asked, the record kept,
  // and the reason out with the exit status.
  [[noreturn]] void Fail(std::string reason, int status = kDeviceFailed) {
    if (options_.record->restoreOnFailure) {
      const JobOutcome restore = device_.WriteParams(record_.channel, BlockToRestore(before_));
      record_.restored = restore.Ok();
      reason += "; " + (restore.Ok() ? check_texts::Restored()
                                     : check_texts::RestoreFailed(restore.failure));
    }
    MarkFailed(record_, reason);
    Keep();
    throw CommandFailure(status, reason);
  }

  void Keep() {
    if (record_.sensitivity) {
      out_ << "чувствительность\t"
           << Float32Text(static_cast<float>(*record_.sensitivity), "0.0", separator_) << std::endl;
      if (record_.sensitivityVsFirst) {
        out_ << "к первой\t"
             << Float32Text(static_cast<float>(*record_.sensitivityVsFirst), "0.00", separator_)
             << std::endl;
      }
      if (const auto grade = GradeFromKey(record_.sensitivityGrade)) {
        out_ << "оценка\t" << check_texts::GradeName(*grade) << std::endl;
      }
    }
    try {
      store_.Complete(record_);
      out_ << "запись\t" << record_.id << std::endl;
    } catch (const RecordStoreError& e) {
      throw CommandFailure(kDeviceFailed, std::string("the step was not recorded: ") + e.what());
    }
  }

  DeviceSession& device_;
  RecordStore& store_;
  const CalibrateOptions& options_;
  const Calibration& calibration_;
  const ParamImage before_;
  CalibrationRecord record_;
  char separator_;
  std::ostream& out_;
};

}  // namespace

int RunRecordedCalibration(const Session& session, const CalibrateOptions& options,
                           std::ostream& out, std::ostream& err) {
  const auto calibration = CalibrationNamed(options.kind);
  if (!calibration) {
    throw CommandFailure(kBadInput,
                         "unknown calibration '" + options.kind + "': zero, value or value2");
  }
  const RecordOptions& wanted = *options.record;
  if (wanted.tag.empty()) throw CommandFailure(kBadInput, "--record needs --tag, the device's tag");
  std::optional<std::chrono::year_month_day> expires;
  if (!wanted.gasExpires.empty()) {
    expires = ParseIsoDate(wanted.gasExpires);
    if (!expires) {
      throw CommandFailure(kBadInput, "--gas-expires: not a date YYYY-MM-DD: " + wanted.gasExpires);
    }
  }
  if (IsSpan(*calibration) && !wanted.gasConcentration) {
    throw CommandFailure(kBadInput, "--gas-conc: a recorded " + std::string(calibration->name) +
                                        " calibration needs the cylinder's concentration");
  }
  const double gas = wanted.gasConcentration.value_or(0.0);
  if (!IsSpan(*calibration) && gas != 0.0) {
    throw CommandFailure(kBadInput, "--gas-conc: a zero calibration takes zero gas");
  }
  const std::unique_ptr<RecordStore> store = OpenRecords(wanted.recordsFile, RecordAccess::kWrite);

  const SteadyWait wait{{options.band, options.waitStable.value_or(kRecordedSteadiness)},
                        options.interval,
                        options.timeout};
  CalibrationRecord record;
  record.tag = wanted.tag;
  record.channel = options.channel;
  record.kind = calibration->name;
  record.gasConcentration = gas;
  record.gasLot = wanted.gasLot;
  record.intervalMonths = wanted.intervalMonths;
  record.gasExpires = wanted.gasExpires;
  record.technician = wanted.technician;
  record.note = wanted.note;
  record.steadinessBand = wait.rule.band;
  record.steadinessWindowMs = wait.rule.window.count();
  record.tolerance = AsLeftTolerance(*calibration, gas, wanted.tolerancePercent, wait.rule.band);
  record.program = "zorit";
  record.version = ZORIT_VERSION;

  Require(CheckGasExpiry(expires, LocalToday()));
  const bool zeroFirst = ZeroCameFirst(*store, wanted.tag, options.channel);
  Require(CheckZeroBeforeSpan(*calibration, zeroFirst, wanted.spanWithoutZero));
  record.spanWithoutZeroConfirmed = IsSpan(*calibration) && !zeroFirst;

  const auto device = OpenDevice(PortPathFromName(session.port), TraceStream(session, err));
  const ParamImage before = Required(device->ReadParams(options.channel)).image;
  Require(CheckCylinder(*calibration, gas, DecodeParamBlock(before), session.decimalSeparator));
  RecordBlockBefore(record, *calibration, DecodeParamBlock(before));

  const SteadyWaitOutcome steady =
      WaitForSteadyReading(*device, options.channel, wait, session.decimalSeparator, err);
  if (steady.interrupted) {
    throw CommandFailure(InterruptionStatus(),
                         "interrupted while waiting for a steady reading; nothing was sent");
  }
  Require(steady.check);
  record.steadinessDrift = steady.check.steadiness.drift;
  record.asFound = steady.check.newest;

  RecordedStep step(*device, *store, options, *calibration, before, std::move(record),
                    session.decimalSeparator, out);
  return step.Run(wait, err);
}

}  // namespace zorit::cli
