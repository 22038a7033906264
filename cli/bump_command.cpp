// bump: a channel proven to see its gas and trip its first alarm in time,
// and to come back once the gas is off. Nothing is written to the device:
// the parameter block is read for the thresholds and the channel's name,
// then only the measurements are polled, once a second. The steady reading
// before the gas is the baseline; the technician says when the gas goes on
// and off with Enter (from a pipe as well, for a rig's script); with
// --applied-at-start the gas is on from the start, the first reading is the
// baseline and the removal is not watched.
//
// With --record the test's row is written as the gas goes on and completed
// however it ends, so a run killed during the exposure leaves "прервано".

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>

#include "bump_test/bump_analysis.h"
#include "bump_test/bump_recording.h"
#include "bump_test/bump_texts.h"
#include "calibration_checks/calibration_checks.h"
#include "cli/checked_output.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/interruption.h"
#include "cli/open_device.h"
#include "cli/platform.h"
#include "cli/records_file.h"
#include "cli/steady_wait.h"
#include "device/block_fields.h"
#include "device/meas_block.h"
#include "device/measurement_csv.h"
#include "device/text_conversions.h"
#include "link/port_names.h"
#include "records/export_format.h"
#include "records/record_store.h"

namespace zorit::cli {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The reading before the gas must stay within the band this long: long
// enough to tell a drifting sensor, short beside the exposure.
constexpr milliseconds kBaselineWindow{5000};
// A baseline that has not settled in two minutes calls for a person.
constexpr milliseconds kBaselineTimeout{120000};
constexpr milliseconds kPollInterval{1000};

milliseconds Since(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

std::optional<double> Concentration(const MeasReading& poll) {
  if (!poll.Ok()) return std::nullopt;
  return DecodeMeasBlock(poll.image).Concentration;
}

// Why the test stopped before its end, or nothing while it runs.
struct Stop {
  std::string why;
  int status = kDeviceFailed;
};

std::optional<Stop> Stopped(const DeviceSession& device) {
  if (Interrupted()) return Stop{"сигнал", InterruptionStatus()};
  if (device.LineLost() != LineLoss::None) return Stop{"линия оборвана", kDeviceFailed};
  return std::nullopt;
}

class BumpRun {
 public:
  BumpRun(DeviceSession& device, const BumpOptions& options, char separator, std::ostream& err)
      : device_(device), options_(options), separator_(separator), err_(err) {}

  // Polls until the phase says enough, a second apart; true once done,
  // false when stopped (stop_ says why).
  template <class Enough>
  bool PollUntil(Clock::time_point from, Enough enough) {
    auto next = Clock::now();
    for (;;) {
      const MeasReading poll = device_.ReadMeas(options_.channel);
      curve_.points.push_back({Since(applied_), Concentration(poll)});
      if ((stop_ = Stopped(device_))) return false;
      if (enough(Since(from))) return true;
      next = std::max(next + kPollInterval, Clock::now());
      SleepUnlessInterrupted(std::chrono::duration_cast<milliseconds>(next - Clock::now()));
    }
  }

  // Prompts and polls on until the technician's Enter; false when stopped,
  // the input ended before it (stop_ set either way).
  bool AwaitEnterWhilePolling(const char* prompt) {
    err_ << prompt << std::endl;
    auto next = Clock::now() + kPollInterval;
    for (;;) {
      const auto wait = std::chrono::duration_cast<milliseconds>(next - Clock::now());
      const InputLine line = WaitForInputLine(std::max(wait, milliseconds{0}));
      if (line == InputLine::kLine) return true;
      if (line == InputLine::kEnded) {
        stop_ = Stop{"ввод закончился", kBadInput};
        return false;
      }
      if ((stop_ = Stopped(device_))) return false;
      if (Clock::now() >= next) {
        curve_.points.push_back(
            {Since(applied_), Concentration(device_.ReadMeas(options_.channel))});
        next += kPollInterval;
      }
    }
  }

  // Exposure, then removal and recovery; the curve as far as it got.
  void Expose(const BumpRule& rule) {
    applied_ = Clock::now();
    const double baseline = curve_.baseline.value;
    const bool exposed = PollUntil(applied_, [&](milliseconds since) {
      return since >= rule.timeLimit || AtPlateau(curve_.points, rule.gasConcentration, baseline);
    });
    if (!exposed || options_.appliedAtStart) return;
    if (!AwaitEnterWhilePolling("Снимите газ и нажмите Enter")) return;
    const milliseconds removed = Since(applied_);
    curve_.removedAt = removed;
    const Clock::time_point removedAt = Clock::now();
    PollUntil(removedAt, [&](milliseconds since) {
      const auto& last = curve_.points.back();
      return since >= rule.recoveryLimit ||
             (last.value && std::abs(*last.value - baseline) <= curve_.baseline.band);
    });
  }

  BumpCurve curve_;
  std::optional<Stop> stop_;
  Clock::time_point applied_;

 private:
  DeviceSession& device_;
  const BumpOptions& options_;
  char separator_;
  std::ostream& err_;
};

BumpPlan PlanOf(const BumpOptions& options) {
  return {.tag = options.tag,
          .channel = options.channel,
          .technician = options.technician,
          .gasConcentration = options.gasConcentration,
          .gasUnit = options.gasUnit,
          .gasLot = options.gasLot,
          .gasLotNone = options.gasLotNone,
          .gasExpires = options.gasExpires,
          .reachShare = options.reachShare,
          .timeLimit = options.limit,
          .recoveryLimit = options.recovery,
          .band = options.band,
          .intervalDays = options.intervalDays};
}

// The baseline: steady by the trend's rule before the gas, or the first
// reading when the gas is on from the start.
BumpBaseline TakeBaseline(DeviceSession& device, const BumpOptions& options, char separator,
                          std::ostream& err) {
  if (options.appliedAtStart) {
    const MeasReading first = device.ReadMeas(options.channel);
    if (!first.Ok()) throw CommandFailure(kDeviceFailed, first.failure + "; no baseline");
    return {*Concentration(first), options.band};
  }
  const SteadyWait wait{{options.band, kBaselineWindow}, kPollInterval, kBaselineTimeout};
  const SteadyWaitOutcome outcome =
      WaitForSteadyReading(device, options.channel, wait, separator, err);
  if (outcome.interrupted) {
    throw CommandFailure(InterruptionStatus(),
                         "interrupted while taking the baseline; no gas applied yet");
  }
  if (!outcome.check.passed) {
    throw CommandFailure(kDeviceFailed, "no steady baseline: " + outcome.check.reason);
  }
  return {*outcome.check.newest, options.band};
}

std::optional<double> Rounded(const std::optional<double>& value) {
  if (!value) return std::nullopt;
  return std::round(*value * 1000.0) / 1000.0;
}

nlohmann::json Json(const std::optional<double>& value) {
  return value ? nlohmann::json(*Rounded(value)) : nlohmann::json(nullptr);
}

std::string Text(const std::optional<double>& value, const char* mask, char separator) {
  return value ? Float32Text(static_cast<float>(*value), mask, separator) : std::string();
}

void PrintResult(const BumpRecord& r, const BumpOptions& options, char separator,
                 std::ostream& out) {
  if (options.json) {
    nlohmann::json object = {
        {"result", r.result == kBumpPassedKey   ? "pass"
                   : r.result == kBumpFailedKey ? "fail"
                                                : "interrupted"},
        {"reason", r.reason},
        {"tag", r.tag},
        {"channel", r.channel},
        {"channel_name", r.channelName},
        {"baseline", *Rounded(r.baseline)},
        {"peak", Json(r.peak)},
        {"t50_s", Json(r.t50)},
        {"t90_s", Json(r.t90)},
        {"alarm_s", Json(r.alarm)},
        {"recovery_s", Json(r.recovery)},
        {"rule",
         {{"gas_concentration", r.gasConcentration},
          {"reach_share", r.reachShare},
          {"alarm_threshold", Json(r.alarmThreshold)},
          {"time_limit_s", static_cast<double>(r.timeLimitMs) / 1000.0},
          {"recovery_limit_s", static_cast<double>(r.recoveryLimitMs) / 1000.0}}},
        {"record", r.id != 0 ? nlohmann::json(r.id) : nlohmann::json(nullptr)}};
    out << export_format::JsonText(object);
    ThrowIfNotWritten(out, kStandardOutputName);
    return;
  }
  out << "исходное\t" << Text(r.baseline, "0.00", separator) << '\n'
      << "пик\t" << Text(r.peak, "0.00", separator) << '\n'
      << "t50, с\t" << Text(r.t50, "0.0", separator) << '\n'
      << "t90, с\t" << Text(r.t90, "0.0", separator) << '\n'
      << "порог, с\t" << Text(r.alarm, "0.0", separator) << '\n'
      << "возврат, с\t" << Text(r.recovery, "0.0", separator) << '\n'
      << "результат\t" << BumpResultText(r) << '\n';
  if (!r.reason.empty()) out << "причина\t" << r.reason << '\n';
  if (r.id != 0) out << "запись\t" << r.id << '\n';
  ThrowIfNotWritten(out, kStandardOutputName);
}

}  // namespace

int RunBump(const Session& session, const BumpOptions& options, std::ostream& out,
            std::ostream& err) {
  if (options.tag.empty()) throw CommandFailure(kBadInput, "--tag: the device's tag is needed");
  std::optional<std::chrono::year_month_day> expires;
  if (!options.gasExpires.empty()) {
    expires = ParseIsoDate(options.gasExpires);
    if (!expires) {
      throw CommandFailure(kBadInput,
                           "--gas-expires: not a date YYYY-MM-DD: " + options.gasExpires);
    }
  }
  // Expired gas proves nothing: refused as calibrate refuses it, before the
  // port or the records are opened.
  if (const CheckResult fresh = CheckGasExpiry(expires, LocalToday()); !fresh.passed) {
    throw CommandFailure(kDeviceFailed, fresh.reason + "; nothing was sent");
  }
  std::unique_ptr<RecordStore> store;
  if (options.record) store = OpenRecords(options.recordsFile, RecordAccess::kWrite);

  const auto device = OpenDevice(PortPathFromName(session.port), TraceStream(session, err));
  const ParamBlock block = DecodeParamBlock(Required(device->ReadParams(options.channel)).image);

  BumpRun run(*device, options, session.decimalSeparator, err);
  if (!options.appliedAtStart) {
    run.curve_.baseline = TakeBaseline(*device, options, session.decimalSeparator, err);
    if (!run.AwaitEnterWhilePolling("Подайте газ и нажмите Enter")) {
      throw CommandFailure(run.stop_->status, "stopped before the gas was applied (" +
                                                  run.stop_->why + "); nothing recorded");
    }
    run.curve_.points.clear();  // polls before the gas are no part of its curve
  } else {
    run.curve_.baseline = TakeBaseline(*device, options, session.decimalSeparator, err);
  }

  const BumpPlan plan = PlanOf(options);
  const BumpRule rule = RuleOf(plan, block, run.curve_.baseline.value);
  BumpRecord record = BeginningRecord(plan, block, rule, run.curve_.baseline,
                                      Iso8601Local(std::chrono::system_clock::now(), false),
                                      "zorit", ZORIT_VERSION);
  if (store) {
    try {
      record.id = store->BeginBump(record);
    } catch (const RecordStoreError& e) {
      throw CommandFailure(kBadInput, std::string("calibration records: ") + e.what());
    }
  }

  run.Expose(rule);
  const BumpResult result = AnalyseBump(rule, run.curve_, session.decimalSeparator);
  const std::optional<std::string> stopped =
      run.stop_ ? std::optional<std::string>(run.stop_->why) : std::nullopt;
  CompleteRecord(record, run.curve_, result, stopped);
  if (store) {
    try {
      store->CompleteBump(record);
    } catch (const RecordStoreError& e) {
      PrintResult(record, options, session.decimalSeparator, out);
      throw CommandFailure(kOutputFailed,
                           std::string("the bump test was not recorded: ") + e.what());
    }
  }
  PrintResult(record, options, session.decimalSeparator, out);
  FlushChecked(out, kStandardOutputName);
  if (run.stop_) throw CommandFailure(run.stop_->status, "bump test " + record.reason);
  return result.passed ? kDone : kDeviceFailed;
}

}  // namespace zorit::cli
