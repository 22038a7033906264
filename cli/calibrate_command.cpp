// calibrate: one calibration command to a channel, at once or once the
// reading has settled, then the new calibration point read back.

#include <chrono>
#include <deque>
#include <ostream>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/interruption.h"
#include "cli/open_device.h"
#include "cli/platform.h"
#include "device/block_fields.h"
#include "device/steadiness.h"
#include "link/port_names.h"

namespace zorit::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Keeps the points the rule looks at: those inside the window before the
// newest, and the last one before it, on which the window's start leans.
void ForgetOldPoints(std::deque<TrendPoint>& points, std::chrono::milliseconds window) {
  const auto windowStart = points.back().time - window;
  while (points.size() >= 2 && points[1].time <= windowStart) points.pop_front();
}

std::string Seconds(std::chrono::milliseconds duration) {
  return std::to_string(duration.count() / 1000) + "." +
         std::to_string(duration.count() % 1000 / 100) + " s";
}

// Polls the channel until its concentration is steady by the rule, showing
// the drift on a terminal. Throws when interrupted or out of time: nothing has
// been sent then but polls.
void WaitForSteadyReading(DeviceSession& device, int channel, const CalibrateOptions& options,
                          char decimalSeparator, std::ostream& err) {
  const SteadinessRule rule{options.band, *options.waitStable};
  const bool showProgress = StandardErrorIsTerminal();
  const FieldSpec& concentration = MeasRows()[RowOfField(MeasRows(), "Concentration")];
  const auto started = Clock::now();
  auto nextPoll = started;
  std::deque<TrendPoint> points;
  std::string described;
  for (;;) {
    const MeasReading reading = device.ReadMeas(channel);
    std::optional<double> value;
    if (reading.Ok()) value = DecodeMeasBlock(reading.image).Concentration;
    points.push_back({std::chrono::system_clock::now(), value});
    ForgetOldPoints(points, rule.window);
    const std::vector<TrendPoint> window(points.begin(), points.end());
    const Steadiness steadiness = JudgeSteadiness(window, rule);
    described = DescribeSteadiness(steadiness, rule, decimalSeparator);
    if (showProgress) {
      err << "\r\x1b[K" << concentration.caption << " "
          << (reading.Ok() ? FieldText(reading.image, concentration, decimalSeparator)
                           : std::string("Error"))
          << "  " << described << std::flush;
    }
    // An interruption wins over a reading that has just settled: the user
    // no longer wants the calibration.
    if (Interrupted()) {
      if (showProgress) err << '\n';
      throw CommandFailure(InterruptionStatus(),
                           "interrupted while waiting for a steady reading; nothing was sent");
    }
    if (steadiness.steady) break;
    if (options.timeout && Clock::now() - started >= *options.timeout) {
      if (showProgress) err << '\n';
      // A line that stopped answering is the reason to give, not the
      // steadiness that could not be judged without readings.
      if (!reading.Ok()) {
        throw CommandFailure(kDeviceFailed, reading.failure + "; no steady reading within " +
                                                Seconds(*options.timeout) + ", nothing was sent");
      }
      throw CommandFailure(kDeviceFailed, "the reading did not settle within " +
                                              Seconds(*options.timeout) + " (" + described +
                                              "); nothing was sent");
    }
    nextPoll = std::max(nextPoll + options.interval, Clock::now());
    SleepUnlessInterrupted(
        std::chrono::duration_cast<std::chrono::milliseconds>(nextPoll - Clock::now()));
  }
  if (showProgress) err << '\n';
}

}  // namespace

int RunCalibrate(const Session& session, const CalibrateOptions& options, std::ostream& out,
                 std::ostream& err) {
  const auto calibration = CalibrationNamed(options.kind);
  if (!calibration) {
    throw CommandFailure(kBadInput,
                         "unknown calibration '" + options.kind + "': zero, value or value2");
  }
  const auto device = OpenDevice(PortPathFromName(session.port), TraceStream(session, err));
  if (options.waitStable) {
    WaitForSteadyReading(*device, options.channel, options, session.decimalSeparator, err);
  }
  // The point before, to tell a calibration the device took from one that
  // left the point where it was.
  const FieldSpec& point = ParamRows()[RowOfField(ParamRows(), calibration->pointField)];
  const std::string before = FieldText(Required(device->ReadParams(options.channel)).image, point,
                                       session.decimalSeparator);
  const CalibrationOutcome outcome = Required(device->Calibrate(options.channel, *calibration));
  if (!outcome.readBack) {
    throw CommandFailure(kDeviceFailed,
                         "the device took the calibration, but " + outcome.readBackFailure);
  }
  const std::string after = FieldText(*outcome.readBack, point, session.decimalSeparator);
  out << point.caption << '\t' << after << std::endl;
  if (after == before) {
    throw CommandFailure(kDeviceFailed, "the calibration point did not change: '" +
                                            std::string(point.caption) + "' is still " + before);
  }
  return kDone;
}

}  // namespace zorit::cli
