// The window while the device thread works: clicks are answered at once and
// queue behind the poll in progress, a poll asked for during one is skipped,
// a busy button sends once, and a disconnect or a lost line drops what was
// queued. The device holds a reply back until the test lets it go, so "in
// flight" is a state the test sees, not a moment it hopes to hit.

#include <QAbstractButton>
#include <QCheckBox>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>

#include "app/main_window/extra_windows.h"
#include "tests/app/pages_fixture.h"

namespace zorit::test {
namespace {

using namespace std::chrono_literals;

const QString kPollButton = QStringLiteral("ButtonGetMeas");
const QString kPollBox = QStringLiteral("CheckBoxReadMeas");
const QString kReadButton = QStringLiteral("ButtonRead");
const QString kWriteButton = QStringLiteral("ButtonWrite");
const QString kCalZeroButton = QStringLiteral("ButtonCalZero");
const QString kStatus = QStringLiteral("LabelModbusStat");
const QString kCalStatus = QStringLiteral("LabelCalibModbusStat");

const Frame kChannel1Poll = HexBytes("01 04 00 00 00 0E 71 CE");
const Frame kChannel2Poll = HexBytes("01 04 00 20 00 0E 70 04");
const Frame kChannel1ParamRead = HexBytes("01 03 00 00 00 1A C4 01");

class DeviceQueueTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    Slave().SetHeldReplyRelease(sim::HeldReplyRelease::OnRequest);
  }

  // Channel 1's measurement read is in flight: its reply came half and the
  // rest is held, so the device thread sits in the exchange's wait.
  void StartPollHeldOnChannel1() {
    Slave().SetFault(sim::Fault::SlowReply, 1);
    Slave().LimitFaultsToFunction(kReadInputFunction);
    ClickWithoutWaiting(kPollButton);
    ASSERT_TRUE(Slave().AwaitHeldReply(kWaitLimit));
  }

  // The rest of the held reply, well inside the exchange's wait.
  void ReleaseThePoll() {
    Slave().SetFault(sim::Fault::None);
    Slave().ReleaseHeldReplies();
  }

  QAbstractButton* Button(const QString& name) const { return Find<QAbstractButton>(name); }
  // Whether the exchange log holds an exchange described so.
  bool LogNames(const QString& what) const {
    auto* extras = Window().findChild<ui::ExtraWindows*>();
    EXPECT_NE(extras, nullptr);
    const ui::ExchangeLogModel& log = extras->Log();
    for (int row = 0; row < log.rowCount(); ++row) {
      if (log.data(log.index(row, ui::ExchangeLogModel::kWhat)).toString() == what) return true;
    }
    return false;
  }
  // Not disabled by its job, whatever its panel is.
  bool ButtonFree(const QString& name) const {
    const QAbstractButton* button = Button(name);
    return button->isEnabledTo(button->parentWidget());
  }
};

TEST_F(DeviceQueueTest, ClickDuringAPollIsAnsweredAtOnceAndItsJobRunsAfterThePoll) {
  Slave().ClearRequests();
  StartPollHeldOnChannel1();

  ClickWithoutWaiting(kReadButton);
  EXPECT_FALSE(Button(kReadButton)->isEnabled()) << "the button shows its job is on the way";
  EXPECT_EQ(Requests(), (std::vector<Frame>{kChannel1Poll})) << "nothing overtakes the poll";

  ReleaseThePoll();
  WaitForDevice();
  EXPECT_EQ(Requests(), (std::vector<Frame>{kChannel1Poll, kChannel2Poll, kChannel1ParamRead}));
  EXPECT_TRUE(Button(kReadButton)->isEnabled());
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("OK"));
  EXPECT_EQ(GridValue(QStringLiteral("ValueListEditorParam"), 11), QStringLiteral("CH4"));
}

// The poll timer ticks every 50 ms while one poll is held in flight; none of
// those ticks may leave a poll queued behind it.
TEST_F(DeviceQueueTest, PollTickDuringAPollIsSkipped) {
  auto* timer = Find<QTimer>(QStringLiteral("TimerGetMeas"));
  ASSERT_NE(timer, nullptr);
  Click(kPollBox);
  ASSERT_TRUE(timer->isActive());
  timer->setInterval(50ms);
  Slave().ClearRequests();
  Slave().SetFault(sim::Fault::SlowReply, 1);
  Slave().LimitFaultsToFunction(kReadInputFunction);
  ASSERT_TRUE(WaitUntil([this] { return !Requests().empty(); }));
  ASSERT_TRUE(Slave().AwaitHeldReply(kWaitLimit));
  int ticks = 0;
  QObject::connect(timer, &QTimer::timeout, [&ticks] { ++ticks; });
  ASSERT_TRUE(WaitUntil([&ticks] { return ticks >= 3; }));
  EXPECT_EQ(Requests(), (std::vector<Frame>{kChannel1Poll}));

  ReleaseThePoll();
  Find<QCheckBox>(kPollBox)->setChecked(false);
  WaitForDevice();
  EXPECT_EQ(Requests(), (std::vector<Frame>{kChannel1Poll, kChannel2Poll}))
      << "a tick during the poll was queued behind it";
}

TEST_F(DeviceQueueTest, TwoQuickClicksOnWriteWriteOnce) {
  Click(kReadButton);
  ASSERT_EQ(LabelText(kStatus), QStringLiteral("OK"));
  Slave().ClearRequests();
  Slave().SetWriteFault(sim::Fault::SlowReply);

  ClickWithoutWaiting(kWriteButton);
  ASSERT_TRUE(Slave().AwaitHeldReply(kWaitLimit));
  ClickWithoutWaiting(kWriteButton);
  Slave().ReleaseHeldReplies();
  WaitForDevice();

  EXPECT_EQ(RequestsOf(kWriteMultipleFunction).size(), 1u);
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("OK"));
  EXPECT_TRUE(Button(kWriteButton)->isEnabled());
}

TEST_F(DeviceQueueTest, DisconnectWithAWriteQueuedSendsNothingOfTheWrite) {
  Click(kReadButton);
  ASSERT_EQ(LabelText(kStatus), QStringLiteral("OK"));
  Slave().ClearRequests();
  StartPollHeldOnChannel1();
  ClickWithoutWaiting(kWriteButton);

  ClickWithoutWaiting(QStringLiteral("SpeedButtonDisconnect"));
  ReleaseThePoll();
  WaitForDevice();

  EXPECT_EQ(Requests(), (std::vector<Frame>{kChannel1Poll}))
      << "only the exchange in flight ended; the write and channel 2's poll were dropped";
  EXPECT_FALSE(Window().Device().PortOpen());
  EXPECT_TRUE(ButtonFree(kWriteButton)) << "a dropped job frees its button";
  EXPECT_EQ(LabelText(QStringLiteral("LabelConnStat")), QStringLiteral("Отключено"));
}

// A job whose exchange was on the line when "Отключить" was pressed, and
// what its result would show if it were still taken.
struct InFlightJob {
  const char* name;
  QString button;
  std::uint8_t function;  // of the exchange held in flight
  QStringList labels;
  QStringList grids;

  friend void PrintTo(const InFlightJob& job, std::ostream* os) { *os << job.name; }
};

class JobInFlightAtDisconnect : public DeviceQueueTest,
                                public ::testing::WithParamInterface<InFlightJob> {
 protected:
  QStringList Shown(const InFlightJob& job) const {
    QStringList shown;
    for (const QString& label : job.labels) shown << LabelText(label);
    for (const QString& grid : job.grids) shown << GridValues(grid);
    return shown;
  }
};

// The held reply goes out only after the disconnect was clicked, inside the
// exchange's wait, so the job ends well on the device thread; its result
// comes back after the disconnect and changes nothing the window shows.
TEST_P(JobInFlightAtDisconnect, ChangesNoTableOrLabelWhenItsResultComesBack) {
  const InFlightJob& job = GetParam();
  const QStringList before = Shown(job);
  Slave().SetFault(sim::Fault::SlowReply, 1);
  Slave().LimitFaultsToFunction(job.function);
  ClickWithoutWaiting(job.button);
  ASSERT_TRUE(Slave().AwaitHeldReply(kWaitLimit));

  ClickWithoutWaiting(QStringLiteral("SpeedButtonDisconnect"));
  ASSERT_EQ(LabelText(QStringLiteral("LabelConnStat")), QStringLiteral("Отключено"));
  Slave().ReleaseHeldReplies();
  WaitForDevice();

  EXPECT_EQ(Shown(job), before);
  EXPECT_FALSE(Window().Device().PortOpen());
  EXPECT_TRUE(ButtonFree(job.button));
}

INSTANTIATE_TEST_SUITE_P(Jobs, JobInFlightAtDisconnect,
                         ::testing::Values(InFlightJob{"ParameterRead",
                                                       kReadButton,
                                                       kReadHoldingFunction,
                                                       {kStatus},
                                                       {QStringLiteral("ValueListEditorParam")}},
                                           InFlightJob{"MeasurementPoll",
                                                       kPollButton,
                                                       kReadInputFunction,
                                                       {kStatus},
                                                       {QStringLiteral("ValueListEditorMeas"),
                                                        QStringLiteral("ValueListEditorMeas2")}},
                                           InFlightJob{"CalibrationCommand",
                                                       kCalZeroButton,
                                                       kWriteMultipleFunction,
                                                       {kCalStatus},
                                                       {QStringLiteral("ValueListEditorParam")}}),
                         [](const ::testing::TestParamInfo<InFlightJob>& info) {
                           return std::string(info.param.name);
                         });

// The cable goes while a poll is in flight and a calibration waits behind
// it: the calibration is never sent, not even once the line is back, and its
// label does not pretend it was.
TEST_F(DeviceQueueTest, LostLineDropsAQueuedCalibration) {
  StartPollHeldOnChannel1();
  ClickWithoutWaiting(kCalZeroButton);
  ASSERT_FALSE(ButtonFree(kCalZeroButton));

  Slave().PullCable();
  // The window's thread stays busy, as on a slow machine, while the device
  // thread finds the line lost and reaches the queued jobs: the device
  // thread itself must drop them, before the window can cancel anything.
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(WaitUntil(
      [this] { return LabelText(QStringLiteral("LabelConnStat")) == QStringLiteral("Ошибка"); }));
  WaitForDevice();
  EXPECT_EQ(LabelText(kCalStatus), QStringLiteral("..."));
  EXPECT_TRUE(ButtonFree(kCalZeroButton));
  EXPECT_FALSE(LogNames(QStringLiteral("калибровка нуля, канал 1")))
      << "the command was tried on the dead line";

  Slave().PlugCable();
  Slave().ClearRequests();
  TypePort(QString::fromStdString(Slave().PortPath()));
  Click(QStringLiteral("SpeedButtonConnect"));
  ASSERT_EQ(LabelText(QStringLiteral("LabelConnStat")), QStringLiteral("Подключено"));
  Click(kPollButton);
  EXPECT_EQ(RequestsOf(kWriteMultipleFunction).size(), 0u);
  EXPECT_EQ(LabelText(kCalStatus), QStringLiteral("..."));
}

}  // namespace
}  // namespace zorit::test
