// The one route of the device thread's results: what each kind of result
// sends, in which order, and that a result of a job since cancelled reaches
// only the exchange log and whoever waits on that very job.

#include "app/core/device_results.h"

#include <QCoreApplication>
#include <QString>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/core/device_thread.h"
#include "app/support/decimal_separator.h"
#include "device/meas_block.h"
#include "device/param_block.h"
#include "tests/app/window_fixture.h"

namespace zorit::test {
namespace {

using ui::DeviceJob;
using ui::DeviceJobResult;

// Every signal the results sent, by name, in order.
class SignalTrail {
 public:
  explicit SignalTrail(ui::DeviceResults& results) {
    using R = ui::DeviceResults;
    QObject::connect(&results, &R::ExchangeDone, &context_,
                     [this] { names.push_back("exchange"); });
    QObject::connect(&results, &R::JobFinished, &context_, [this] { names.push_back("job"); });
    // The one connection that keeps its payload: the reading is copied whole, so a test can look
    // into its fields after the signal has passed.
    QObject::connect(&results, &R::MeasurementReceived, &context_,
                     [this](const ui::MeasurementRead& read) {
                       names.push_back("measurement");
                       measurements.push_back(read);
                     });
    QObject::connect(&results, &R::ParamsReceived, &context_,
                     [this] { names.push_back("params"); });
    QObject::connect(&results, &R::ParamsWritten, &context_,
                     [this] { names.push_back("written"); });
    QObject::connect(&results, &R::CalibrationFinished, &context_,
                     [this] { names.push_back("calibration"); });
    QObject::connect(&results, &R::PortAnswered, &context_, [this] { names.push_back("port"); });
    // Both arguments go into the entry, so channel 1 named GA-1 becomes "named 1 GA-1" and one
    // comparison of strings checks the order and the values together.
    QObject::connect(
        &results, &R::DeviceNamed, &context_, [this](int channel, const QString& name) {
          names.push_back("named " + std::to_string(channel) + " " + name.toStdString());
        });
    QObject::connect(&results, &R::LineLost, &context_, [this] { names.push_back("lost"); });
  }

  // Tests compare this whole list right after Take, without running an event loop, so a missing,
  // extra, late or swapped signal fails them.
  std::vector<std::string> names;
  std::vector<ui::MeasurementRead> measurements;

 private:
  // Ends the connections with the trail.
  QObject context_;
};

class DeviceResultsTest : public ::testing::Test {
 protected:
  void SetUp() override { generation_ = CurrentGeneration(); }

  // The generation the thread stamps on jobs now, as a job of its own shows.
  std::uint64_t CurrentGeneration() {
    // Zero means that no result has come yet, so the wait below relies on the thread stamping its
    // jobs with something other than zero.
    std::uint64_t stamped = 0;
    // Connected before the job is submitted, so its result cannot slip by unseen.
    const auto connection = QObject::connect(
        &device_, &ui::DeviceThread::Finished,
        [&stamped](const DeviceJobResult& result) { stamped = result.job.generation; });
    device_.Submit(DeviceJob::CheckLine());
    EXPECT_TRUE(WaitUntil([&] { return stamped != 0; }));
    // The lambda writes through a reference to a local variable. Left connected, it would write to
    // a dead variable at the next Finished.
    QObject::disconnect(connection);
    return stamped;
  }

  // Builds the result of a job as if the thread had just finished it under the generation read in
  // SetUp. Tests add exchanges, register images or a loss and hand it to Take themselves, so the
  // job in it never runs on a line.
  DeviceJobResult Current(DeviceJob job) const {
    DeviceJobResult result;
    result.job = std::move(job);
    result.job.generation = generation_;
    return result;
  }

  // The exchange is recorded as answered well; a test that needs a failure overwrites the status
  // afterwards.
  static SessionExchange Exchange(ExchangeKind kind, int channel) {
    SessionExchange exchange;
    exchange.what = {kind, channel};
    exchange.record.status = kReplyOk;
    return exchange;
  }

  // The value is encoded into registers rather than handed over as a number, so the results have
  // to decode it as they would a device's reply.
  static MeasImage Reading(float concentration) {
    MeasBlock block;
    block.Concentration = concentration;
    block.Temperature = 21.5F;
    return EncodeMeasBlock(block);
  }

  ui::DeviceThread device_;
  // Declared after device_, which it is built on: members are constructed in this order and
  // destroyed in reverse, so the thread object outlives what refers to it.
  ui::DeviceResults results_{device_, nullptr};
  std::uint64_t generation_ = 0;
};

TEST_F(DeviceResultsTest, AMeasurementReadIsDecodedOnceAndShownBeforeItsJobIsDone) {
  SignalTrail trail(results_);
  DeviceJobResult result = Current(DeviceJob::ReadMeas(2));
  result.outcome.exchanges.push_back(Exchange(ExchangeKind::Measurement, 2));
  result.meas = Reading(20.75F);

  results_.Take(result);

  // The job's end comes last, so whoever waits for it finds the reading already delivered.
  EXPECT_EQ(trail.names, (std::vector<std::string>{"exchange", "measurement", "job"}));
  ASSERT_EQ(trail.measurements.size(), 1u);
  const ui::MeasurementRead& read = trail.measurements.front();
  EXPECT_EQ(read.channel, 2);
  ASSERT_TRUE(read.Concentration());
  EXPECT_FLOAT_EQ(static_cast<float>(*read.Concentration()), 20.75F);
  // The expected texts are made from the same registers with the user's own separator, so the
  // check holds under any regional settings.
  EXPECT_EQ(read.texts, MeasTexts(*result.meas, ui::UserDecimalSeparator()));
}

// A register holding no number is a gap in the trend, as a failed read is;
// the failed read carries why it failed and no texts.
TEST_F(DeviceResultsTest, ANanReadingAndAFailedReadHaveNoConcentration) {
  SignalTrail trail(results_);
  // This exchange succeeded and only the number in the register is missing, so the read is Ok and
  // still has no concentration.
  DeviceJobResult nan = Current(DeviceJob::ReadMeas(1));
  nan.outcome.exchanges.push_back(Exchange(ExchangeKind::Measurement, 1));
  nan.meas = Reading(std::numeric_limits<float>::quiet_NaN());
  DeviceJobResult failed = Current(DeviceJob::ReadMeas(1));
  failed.outcome.exchanges.push_back(Exchange(ExchangeKind::Measurement, 1));
  // The failure is set in the exchange and in the job's outcome alike, and no register image is
  // attached.
  failed.outcome.exchanges.back().record.status = kReplyShort;
  failed.outcome.status = kReplyShort;

  results_.Take(nan);
  results_.Take(failed);

  ASSERT_EQ(trail.measurements.size(), 2u);
  EXPECT_TRUE(trail.measurements[0].Ok());
  EXPECT_FALSE(trail.measurements[0].Concentration());
  EXPECT_FALSE(trail.measurements[1].Ok());
  EXPECT_FALSE(trail.measurements[1].Concentration());
  EXPECT_FALSE(trail.measurements[1].failure.empty());
  EXPECT_TRUE(trail.measurements[1].texts[0].empty());
}

// One kind of result and the exact trail it must leave. With current false the result carries
// another generation than the thread's; forPages false marks a job the main window's pages did not
// ask for.
struct RouteCase {
  const char* name;
  DeviceJob job;
  bool current;
  bool forPages;
  std::vector<std::string> expected;
};

class DeviceResultsRouteTest : public DeviceResultsTest,
                               public ::testing::WithParamInterface<RouteCase> {};

// A block read names the device whoever asked for it; only the main
// window's own current jobs reach its pages; a result of a job cancelled
// since reaches the log and its waiter alone.
TEST_P(DeviceResultsRouteTest, EachResultReachesWhatItShould) {
  const RouteCase& route = GetParam();
  SignalTrail trail(results_);
  DeviceJobResult result = Current(route.job);
  result.job.forPages = route.forPages;
  if (!route.current) result.job.generation = generation_ + 1;
  // The same exchange kind serves every case, even opening the port, because the trail notes only
  // that an exchange was reported.
  result.outcome.exchanges.push_back(Exchange(ExchangeKind::ParamRead, route.job.channel));
  // These two kinds bring a parameter block back, a calibration through the read that follows it.
  // The name in the block is what yields the "named" entry; a write carries none here.
  if (route.job.kind == DeviceJob::Kind::ReadParams ||
      route.job.kind == DeviceJob::Kind::Calibrate) {
    ParamBlock block;
    block.Name = "GA-1";
    result.params = EncodeParamBlock(block);
  }

  results_.Take(result);

  EXPECT_EQ(trail.names, route.expected);
}

// The cases work in pairs. ParamsRead and GuidesParamsRead differ in "params", which only the
// pages' own job sends; CancelledParamsRead carries the same block, yet not even the name gets
// through.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DeviceResultsRouteTest,
    ::testing::Values(
        RouteCase{"ParamsRead",
                  DeviceJob::ReadParams(1),
                  true,
                  true,
                  {"exchange", "named 1 GA-1", "params", "job"}},
        RouteCase{"GuidesParamsRead",
                  DeviceJob::ReadParams(2),
                  true,
                  false,
                  {"exchange", "named 2 GA-1", "job"}},
        RouteCase{
            "CancelledParamsRead", DeviceJob::ReadParams(1), false, true, {"exchange", "job"}},
        RouteCase{"Calibration",
                  DeviceJob::Calibrate(2, CalZero()),
                  true,
                  true,
                  {"exchange", "named 2 GA-1", "calibration", "job"}},
        RouteCase{"Write",
                  DeviceJob::WriteParams(1, ParamImage{}),
                  true,
                  true,
                  {"exchange", "written", "job"}},
        RouteCase{
            "Open", DeviceJob::Open("/dev/ttyUSB0", ""), true, true, {"exchange", "port", "job"}},
        RouteCase{"CancelledOpen",
                  DeviceJob::Open("/dev/ttyUSB0", ""),
                  false,
                  true,
                  {"exchange", "job"}}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceResultsTest, ALineLostIsToldOnlyForACurrentJob) {
  SignalTrail trail(results_);
  DeviceJobResult lost = Current(DeviceJob::CheckLine());
  lost.loss = LineLoss::HangUp;
  // Copied after the loss is set, so the two results differ in their generation alone.
  DeviceJobResult stale = lost;
  stale.job.generation = generation_ + 1;

  results_.Take(stale);
  results_.Take(lost);

  // No exchange was added, so the stale result leaves just "job", while the current one tells of
  // the loss before its job ends.
  EXPECT_EQ(trail.names, (std::vector<std::string>{"job", "lost", "job"}));
}

}  // namespace
}  // namespace zorit::test
