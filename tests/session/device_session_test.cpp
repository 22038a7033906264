// The device session both programs share, against the simulated device: the
// frames each job sends and in what order, what a failure says, and the
// pacing that keeps the device from being asked again too soon.

#include "session/device_session.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "device/param_block.h"
#include "sim/pty_slave.h"
#include "tests/link/sleep_cues.h"

namespace zorit {
namespace {

using Frame = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

constexpr std::uint8_t kReadHolding = 0x03;

// Function, start register and quantity of each request, "03:32:26".
std::vector<std::string> Summary(const std::vector<Frame>& requests) {
  std::vector<std::string> summary;
  for (const Frame& request : requests) {
    summary.push_back(std::to_string(request[1]) + ":" +
                      std::to_string(request[2] << 8 | request[3]) + ":" +
                      std::to_string(request[4] << 8 | request[5]));
  }
  return summary;
}

std::vector<ExchangeKind> Kinds(const JobOutcome& outcome) {
  std::vector<ExchangeKind> kinds;
  for (const SessionExchange& exchange : outcome.exchanges) kinds.push_back(exchange.what.kind);
  return kinds;
}

class DeviceSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(session_.Open(slave_.PortPath()), kPortOpen); }

  // As after every connect, the device has answered a read, which a write
  // or a command needs before it goes out; the requests are counted after it.
  void DeviceAnsweredARead() {
    ASSERT_TRUE(session_.ReadMeas(1).Ok());
    slave_.ClearRequests();
  }

  sim::PtySlave slave_;
  DeviceSession session_;
};

// Each calibration writes its own command register of the channel, then
// reads the channel's block back with the new point in it.
struct CalibrationCase {
  const char* name;
  int channel;
  const Calibration& (*calibration)();
  const char* commandRequest;  // function:register:quantity
  const char* readBack;
};

const CalibrationCase kCalibrationCases[] = {
    {"ZeroOfChannel1", 1, CalZero, "16:16:1", "3:0:26"},
    {"ValueOfChannel1", 1, CalValue, "16:17:1", "3:0:26"},
    {"Value2OfChannel2", 2, CalValue2, "16:50:1", "3:32:26"},
    {"ZeroOfChannel2", 2, CalZero, "16:48:1", "3:32:26"},
};

class SessionCalibration : public DeviceSessionTest,
                           public ::testing::WithParamInterface<CalibrationCase> {};

TEST_P(SessionCalibration, SendsTheCommandThenReadsTheNewPointBack) {
  const CalibrationCase& c = GetParam();
  DeviceAnsweredARead();
  const CalibrationOutcome outcome = session_.Calibrate(c.channel, c.calibration());
  ASSERT_TRUE(outcome.Ok()) << outcome.failure;
  EXPECT_EQ(Summary(slave_.Requests()), (std::vector<std::string>{c.commandRequest, c.readBack}));
  EXPECT_EQ(Kinds(outcome),
            (std::vector<ExchangeKind>{c.calibration().kind, ExchangeKind::ParamRead}));
  ASSERT_TRUE(outcome.readBack.has_value()) << outcome.readBackFailure;
  const auto lock = slave_.ModelLock();
  EXPECT_EQ(*outcome.readBack, slave_.Model().ParamImageOf(c.channel - 1))
      << "the block as the device holds it after the calibration";
}

INSTANTIATE_TEST_SUITE_P(Commands, SessionCalibration, ::testing::ValuesIn(kCalibrationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceSessionTest, RefusedCalibrationIsNotReadBack) {
  DeviceAnsweredARead();
  slave_.SetFault(sim::Fault::ExceptionReply);
  const CalibrationOutcome outcome = session_.Calibrate(1, CalZero());
  EXPECT_FALSE(outcome.Ok());
  EXPECT_EQ(slave_.Requests().size(), 1u);
  EXPECT_FALSE(outcome.readBack.has_value());
  EXPECT_EQ(outcome.failure.rfind("калибровка нуля, канал 1: исключение 04", 0), 0u)
      << outcome.failure;
}

// The device took the command and then fell silent: the job is still the
// command's success, and the read back's failure is told apart.
TEST_F(DeviceSessionTest, CalibrationWhoseReadBackFailsKeepsTheCommandsSuccess) {
  DeviceAnsweredARead();
  slave_.SetFault(sim::Fault::Silent);
  slave_.LimitFaultsToFunction(kReadHolding);
  const CalibrationOutcome outcome = session_.Calibrate(2, CalValue());
  EXPECT_TRUE(outcome.Ok()) << outcome.failure;
  EXPECT_TRUE(outcome.failure.empty());
  EXPECT_FALSE(outcome.readBack.has_value());
  EXPECT_EQ(outcome.readBackFailure, "чтение параметров, канал 2: нет ответа");
}

TEST_F(DeviceSessionTest, FailedReadNamesTheExchangeAndWhy) {
  slave_.SetFault(sim::Fault::Silent, 2);
  const MeasReading good = session_.ReadMeas(1);
  const MeasReading silent = session_.ReadMeas(2);
  EXPECT_TRUE(good.Ok());
  EXPECT_TRUE(good.failure.empty());
  EXPECT_EQ(silent.status, kReplyShort);
  EXPECT_EQ(silent.failure, "измерения, канал 2: нет ответа");
  EXPECT_EQ(Summary(slave_.Requests()), (std::vector<std::string>{"4:0:14", "4:32:14"}));
}

// A write and its read back go to the channel's own registers and carry the
// block whole.
TEST_F(DeviceSessionTest, WrittenBlockReadsBackTheSame) {
  DeviceAnsweredARead();
  ParamBlock block;
  {
    const auto lock = slave_.ModelLock();
    block = slave_.Model().Parameters(1);
  }
  block.AdcCalZero = 777;
  const ParamImage image = EncodeParamBlock(block);
  ASSERT_TRUE(session_.WriteParams(2, image).Ok());
  const ParamReading back = session_.ReadParams(2);
  ASSERT_TRUE(back.Ok());
  EXPECT_EQ(back.image, image);
  EXPECT_EQ(Summary(slave_.Requests()), (std::vector<std::string>{"16:32:26", "3:32:26"}));
}

// Each exchange is reported as soon as it ended, in order, while the job
// still runs.
TEST_F(DeviceSessionTest, ObserverHearsOfEveryExchangeInOrder) {
  DeviceAnsweredARead();
  std::vector<std::string> heard;
  session_.SetExchangeObserver([&heard](const SessionExchange& exchange) {
    heard.push_back(DescribeExchange(exchange.what) + " " +
                    std::to_string(exchange.record.request.size()));
  });
  ASSERT_TRUE(session_.Calibrate(1, CalZero()).Ok());
  EXPECT_EQ(heard, (std::vector<std::string>{"калибровка нуля, канал 1 11",
                                             "чтение параметров, канал 1 8"}));
}

// An exchange ends as soon as its reply is in, but the device never sees a
// request sooner than the reply wait after the one before, as when every
// exchange took its whole wait; a device storing a calibration may still be
// busy after it answered.
TEST_F(DeviceSessionTest, RequestsAreNeverCloserThanTheReplyWait) {
  const auto first = std::chrono::steady_clock::now();
  ASSERT_TRUE(session_.ReadMeas(1).Ok());
  ASSERT_TRUE(session_.Calibrate(1, CalZero()).Ok());
  EXPECT_GE(std::chrono::steady_clock::now() - first, 2 * kReplyWait)
      << "three requests, each at least the reply wait after the one before";
}

// The port taken back after a lost line is kept only once the device
// answered a read: a silent line under the same name is let go again.
TEST_F(DeviceSessionTest, ReopenKeepsThePortOnlyWhenTheDeviceAnswers) {
  session_.Close();
  OpenRefusal refusal = OpenRefusal::Failed;
  JobOutcome probe;
  ASSERT_EQ(session_.Reopen(slave_.PortPath(), &refusal, &probe), kPortOpen);
  EXPECT_TRUE(session_.IsOpen());
  EXPECT_EQ(refusal, OpenRefusal::None);
  EXPECT_EQ(Summary(slave_.Requests()), (std::vector<std::string>{"4:0:14"}));

  session_.Close();
  slave_.ClearRequests();
  slave_.SetFault(sim::Fault::Silent);
  EXPECT_EQ(session_.Reopen(slave_.PortPath(), &refusal, &probe), kPortOpenFailed);
  EXPECT_FALSE(session_.IsOpen());
  EXPECT_EQ(refusal, OpenRefusal::NoAnswer);
  EXPECT_EQ(Summary(slave_.Requests()), (std::vector<std::string>{"4:0:14", "4:32:14"}))
      << "either channel's answer would do";
  EXPECT_EQ(probe.exchanges.size(), 2u);
}

// A device that answers 700 ms late, beyond the reply wait and the first
// quiet wait: its replies overtake the next requests, and as both channels'
// blocks are alike in form, one channel's block would pass for the other's
// with "OK". Once the first late bytes have been seen the quiet wait grows
// to keep them out: no later poll shows one channel's block as the other's.
TEST_F(DeviceSessionTest, DeviceAnswering700msLateNeverSwapsTheChannelsOnceSeen) {
  std::array<MeasImage, 2> own{};
  for (const int channel : {1, 2}) {
    MeasBlock block;
    {
      const auto lock = slave_.ModelLock();
      block = slave_.Model().Measurements(channel - 1);
      block.Concentration = static_cast<float>(10 * channel);
      slave_.Model().SetMeasurements(channel - 1, block);
    }
    const MeasReading reading = session_.ReadMeas(channel);
    ASSERT_TRUE(reading.Ok()) << reading.failure;
    own[static_cast<std::size_t>(channel - 1)] = reading.image;
  }
  ASSERT_NE(own[0], own[1]);
  slave_.SetLateReplyDelay(700ms);
  slave_.SetFault(sim::Fault::LateReply);

  constexpr int kPollsAfterLateBytesSeen = 3;
  constexpr int kMostPolls = 12;
  bool lateSeen = false;
  bool lateNamed = false;
  int pollsAfter = 0;
  for (int poll = 0; poll < kMostPolls && pollsAfter < kPollsAfterLateBytesSeen; ++poll) {
    if (lateSeen) ++pollsAfter;
    for (const int channel : {1, 2}) {
      const MeasReading reading = session_.ReadMeas(channel);
      if (lateSeen && reading.Ok()) {
        EXPECT_EQ(reading.image, own[static_cast<std::size_t>(channel - 1)])
            << "poll " << poll << ": channel " << channel << " shows the other's block";
      }
      for (const SessionExchange& exchange : reading.exchanges) {
        lateSeen = lateSeen || exchange.record.staleBytesDiscarded > 0 ||
                   exchange.record.lateBytesDiscarded > 0;
      }
      lateNamed = lateNamed ||
                  reading.failure.find("устройство отвечает с опозданием") != std::string::npos;
    }
  }
  ASSERT_TRUE(lateSeen) << "the late replies were never noticed";
  EXPECT_EQ(pollsAfter, kPollsAfterLateBytesSeen);
  EXPECT_TRUE(lateNamed) << "no exchange said the device answers late";
}

// Each channel's blocks made unlike the other's, so a block taken for the
// other channel's shows.
class LateDevice : public DeviceSessionTest {
 protected:
  void SetUp() override {
    DeviceSessionTest::SetUp();
    const auto lock = slave_.ModelLock();
    for (const int channel : {1, 2}) {
      MeasBlock meas = slave_.Model().Measurements(channel - 1);
      meas.Concentration = static_cast<float>(10 * channel);
      slave_.Model().SetMeasurements(channel - 1, meas);
      ParamBlock params = slave_.Model().Parameters(channel - 1);
      params.AdcCalZero = static_cast<std::uint16_t>(100 * channel);
      slave_.Model().SetParameters(channel - 1, params);
      own_[static_cast<std::size_t>(channel - 1)] = {EncodeMeasBlock(meas),
                                                     EncodeParamBlock(params)};
    }
  }

  void BecomeLate(std::chrono::milliseconds late) {
    slave_.SetLateReplyDelay(late);
    slave_.SetFault(sim::Fault::LateReply);
  }

  // A good reading must be the channel's own block.
  void ExpectOwnBlockWhenOk(const MeasReading& reading, int channel, const std::string& when) {
    if (reading.Ok()) {
      EXPECT_EQ(reading.image, own_[static_cast<std::size_t>(channel - 1)].meas)
          << when << ": channel " << channel << " shows the other channel's block";
    }
  }
  void ExpectOwnBlockWhenOk(const ParamReading& reading, int channel, const std::string& when) {
    if (reading.Ok()) {
      EXPECT_EQ(reading.image, own_[static_cast<std::size_t>(channel - 1)].params)
          << when << ": channel " << channel << " shows the other channel's parameters";
    }
  }

  struct Own {
    MeasImage meas;
    ParamImage params;
  };
  std::array<Own, 2> own_{};
};

// How late the device answers: past the reply wait, past the first quiet
// wait, and up to the lateness bound.
class LateByHowMuch : public LateDevice,
                      public ::testing::WithParamInterface<std::chrono::milliseconds> {};

// From the very first exchange of a session no reply passes for the answer
// to a later request: an unanswered request keeps the next one back until
// its reply can no longer come.
TEST_P(LateByHowMuch, NoPollFromTheFirstShowsTheOtherChannelsBlock) {
  BecomeLate(GetParam());
  session_.Close();
  ASSERT_EQ(session_.Open(slave_.PortPath()), kPortOpen);
  for (int poll = 0; poll < 2; ++poll) {
    for (const int channel : {1, 2}) {
      ExpectOwnBlockWhenOk(session_.ReadMeas(channel), channel, "poll " + std::to_string(poll));
    }
  }
}

// The same across programs: a session that ends with a request unanswered
// leaves the port's note, and the next session on the port (the next
// `zorit` run) keeps its first request back, so the earlier reply cannot
// pass for channel 2's parameters, which `set` would then write.
TEST_P(LateByHowMuch, NextSessionOnThePortNeverTakesTheEarlierReply) {
  BecomeLate(GetParam());
  ExpectOwnBlockWhenOk(session_.ReadParams(1), 1, "first run");
  session_.Close();
  DeviceSession next;
  ASSERT_EQ(next.Open(slave_.PortPath()), kPortOpen);
  ExpectOwnBlockWhenOk(next.ReadParams(2), 2, "second run");
  ExpectOwnBlockWhenOk(next.ReadParams(1), 1, "second run, again");
}

INSTANTIATE_TEST_SUITE_P(Lateness, LateByHowMuch, ::testing::Values(700ms, 1000ms, 1200ms),
                         [](const auto& info) {
                           return std::to_string(info.param.count()) + "ms";
                         });

// A device answering on time again after late replies: the first request
// waits out the bound and is answered, and the next one goes out with no
// extra wait.
TEST_F(LateDevice, PromptReplyEndsTheWaitForLateOnes) {
  BecomeLate(700ms);
  EXPECT_FALSE(session_.ReadMeas(1).Ok());
  slave_.SetFault(sim::Fault::None);
  const MeasReading first = session_.ReadMeas(2);
  ASSERT_TRUE(first.Ok()) << first.failure;
  ExpectOwnBlockWhenOk(first, 2, "after the late reply");
  EXPECT_GT(first.exchanges.front().record.staleBytesDiscarded, 0u)
      << "the late reply came while the request was kept back, and was emptied";
  const auto before = std::chrono::steady_clock::now();
  ExpectOwnBlockWhenOk(session_.ReadMeas(1), 1, "next poll");
  EXPECT_LT(std::chrono::steady_clock::now() - before, kLatenessBound);
}

// A write and a command change the device; they go out only once the
// session has shown the device answers in time. After a failed exchange
// the channel's block is read first, and a device still silent gets
// nothing written.
struct DestructiveCase {
  const char* name;
  bool deviceAnswersAgain;
  std::vector<std::string> requests;  // after the failed poll
};

class DestructiveJob : public DeviceSessionTest,
                       public ::testing::WithParamInterface<DestructiveCase> {};

TEST_P(DestructiveJob, GoesOutOnlyAfterTheDeviceAnsweredInTime) {
  const DestructiveCase& c = GetParam();
  slave_.SetFault(sim::Fault::Silent);
  ASSERT_FALSE(session_.ReadMeas(1).Ok());
  if (c.deviceAnswersAgain) slave_.SetFault(sim::Fault::None);
  slave_.ClearRequests();
  ParamImage image{};
  {
    const auto lock = slave_.ModelLock();
    image = slave_.Model().ParamImageOf(0);
  }
  const JobOutcome write = session_.WriteParams(1, image);
  EXPECT_EQ(write.Ok(), c.deviceAnswersAgain) << write.failure;
  const CalibrationOutcome command = session_.Calibrate(1, CalZero());
  EXPECT_EQ(command.Ok(), c.deviceAnswersAgain) << command.failure;
  EXPECT_EQ(Summary(slave_.Requests()), c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    AfterAFailedPoll, DestructiveJob,
    ::testing::Values(DestructiveCase{"DeviceStillSilent", false, {"3:0:26", "3:0:26"}},
                      DestructiveCase{
                          "DeviceAnswersAgain", true, {"3:0:26", "16:0:26", "16:16:1", "3:0:26"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The least spacing between requests counts from the previous request's
// start: a reply that took 200 ms leaves the next request due 100 ms after
// it, not a further reply wait later. The clock is the sleep the session
// asked for, so the points are exact.
TEST_F(DeviceSessionTest, SpacingCountsFromThePreviousRequest) {
  slave_.SetHeldReplyRelease(sim::HeldReplyRelease::OnRequest);
  slave_.SetFault(sim::Fault::SlowReply);
  std::size_t requestsAt400ms = 0;
  {
    testing::SleepCues cues;
    cues.At(200ms, [&] { slave_.ReleaseHeldReplies(); });
    cues.At(400ms, [&] {
      const auto limit = std::chrono::steady_clock::now() + 1s;
      while (slave_.Requests().size() < 2 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(1ms);
      }
      requestsAt400ms = slave_.Requests().size();
      ASSERT_TRUE(slave_.AwaitHeldReply(1s));
      slave_.ReleaseHeldReplies();
    });
    EXPECT_TRUE(session_.ReadMeas(1).Ok());
    EXPECT_TRUE(session_.ReadMeas(2).Ok());
  }
  EXPECT_EQ(requestsAt400ms, 2u) << "the second request was not out 300 ms after the first";
}

}  // namespace
}  // namespace zorit
