/*
 * Polls one channel in a loop and asks the steadiness rule after each poll whether the recent
 * concentrations have settled. A pass reads, trims the history, checks it, shows progress and only
 * then tests whether to stop. When neither interrupted nor check.passed is set in the outcome, the
 * wait timed out; both can be set, so interrupted has to be looked at first.
 */
#include "cli/steady_wait.h"

#include <deque>
#include <vector>

#include "cli/interruption.h"
#include "cli/platform.h"
#include "device/block_fields.h"
#include "device/meas_block.h"

namespace zorit::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Keeps the points the rule looks at: those inside the window before the
// newest, and the last one before it, on which the window's start leans.
void ForgetOldPoints(std::deque<TrendPoint>& points, std::chrono::milliseconds window) {
  // Needs at least one point. With a 10 s window and points at 48, 49, 51 and 60 s the start is 50
  // s: 48 goes because 49 also lies before the start, and 49 stays because 51 does not.
  const auto windowStart = points.back().time - window;
  while (points.size() >= 2 && points[1].time <= windowStart) points.pop_front();
}

}  // namespace

std::string SecondsText(std::chrono::milliseconds duration) {
  // Cuts to tenths without rounding: 12390 ms gives 12 and 390 / 100 = 3, so "12.3 s".
  return std::to_string(duration.count() / 1000) + "." +
         std::to_string(duration.count() % 1000 / 100) + " s";
}

SteadyWaitOutcome WaitForSteadyReading(DeviceSession& device, int channel, const SteadyWait& wait,
                                       char decimalSeparator, std::ostream& err) {
  const bool showProgress = StandardErrorIsTerminal();
  const FieldSpec& concentration = MeasRows()[RowOfField(MeasRows(), "Concentration")];
  const auto started = Clock::now();
  auto nextPoll = started;
  std::deque<TrendPoint> points;
  SteadyWaitOutcome outcome;
  for (;;) {
    outcome.lastPoll = device.ReadMeas(channel);
    std::optional<double> value;
    if (outcome.lastPoll.Ok()) value = DecodeMeasBlock(outcome.lastPoll.image).Concentration;
    // A failed poll is kept too, as a point without a value.
    points.push_back({std::chrono::system_clock::now(), value});
    ForgetOldPoints(points, wait.rule.window);
    const std::vector<TrendPoint> window(points.begin(), points.end());
    outcome.check = CheckSteadiness(window, wait.rule, decimalSeparator);
    if (showProgress) {
      err << "\r\x1b[K" << concentration.caption << " "
          << (outcome.lastPoll.Ok()
                  ? FieldText(outcome.lastPoll.image, concentration, decimalSeparator)
                  : std::string("Error"))
          << "  " << DescribeSteadiness(outcome.check.steadiness, wait.rule, decimalSeparator)
          << std::flush;
    }
    // An interruption wins over a reading that has just settled: the user
    // no longer wants the calibration.
    outcome.interrupted = Interrupted();
    if (outcome.interrupted || outcome.check.passed) break;
    // Tested after a poll, so even a zero time-out gets one reading.
    if (wait.timeout && Clock::now() - started >= *wait.timeout) break;
    // A slow poll is not made up for by a burst: at a 1000 ms interval, one taking 1300 ms is
    // followed at once, and the next slot is counted from there.
    nextPoll = std::max(nextPoll + wait.interval, Clock::now());
    SleepUnlessInterrupted(
        std::chrono::duration_cast<std::chrono::milliseconds>(nextPoll - Clock::now()));
  }
  if (showProgress) err << '\n';
  return outcome;
}

}  // namespace zorit::cli
