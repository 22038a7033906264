// calibrate: one calibration command to a channel, at once or once the
// reading has settled, then the new calibration point read back.

#include <ostream>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/interruption.h"
#include "cli/open_device.h"
#include "cli/steady_wait.h"
#include "device/block_fields.h"
#include "link/port_names.h"

namespace zorit::cli {
namespace {

// Polls the channel until its concentration is steady by the rule. Throws
// when interrupted or out of time: nothing has been sent then but polls.
void AwaitSteadyReading(DeviceSession& device, int channel, const CalibrateOptions& options,
                        char decimalSeparator, std::ostream& err) {
  const SteadyWait wait{{options.band, *options.waitStable}, options.interval, options.timeout};
  const SteadyWaitOutcome outcome =
      WaitForSteadyReading(device, channel, wait, decimalSeparator, err);
  if (outcome.interrupted) {
    throw CommandFailure(InterruptionStatus(),
                         "interrupted while waiting for a steady reading; nothing was sent");
  }
  if (outcome.check.passed) return;
  // A line that stopped answering is the reason to give, not the steadiness
  // that could not be judged without readings.
  if (!outcome.lastPoll.Ok()) {
    throw CommandFailure(kDeviceFailed, outcome.lastPoll.failure + "; no steady reading within " +
                                            SecondsText(*options.timeout) + ", nothing was sent");
  }
  throw CommandFailure(
      kDeviceFailed, "the reading did not settle within " + SecondsText(*options.timeout) + " (" +
                         DescribeSteadiness(outcome.check.steadiness, wait.rule, decimalSeparator) +
                         "); nothing was sent");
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
    AwaitSteadyReading(*device, options.channel, options, session.decimalSeparator, err);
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
