// A pulled cable under the window: the lost line is seen, the port released
// and "Ошибка" shown with the reason, and the same port is looked for until
// it comes back; connecting or disconnecting by hand ends the search. The
// window connects through a link the test re-points, standing in for a
// device name such as /dev/ttyUSB0 that vanishes and comes back.

#include <unistd.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <string>

#include "link/modbus_rtu.h"
#include "link/serial_port.h"
#include "tests/app/window_fixture.h"

namespace zorit::test {
namespace {

namespace fs = std::filesystem;

const QString kStatus = QStringLiteral("LabelConnStat");

// Whether any descriptor of this process is open on path.
bool ProcessHolds(const std::string& path) {
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(entry.path(), error) == path) {
      return true;
    }
  }
  return false;
}

class LostLineTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    ASSERT_TRUE(links_.isValid());
    portName_ = links_.filePath(QStringLiteral("ttyZorit0")).toStdString();
    PointPortAt(Slave().PortPath());
    TypePort(QString::fromStdString(portName_));
    Click(QStringLiteral("SpeedButtonConnect"));
    ASSERT_EQ(LabelText(kStatus), QStringLiteral("Подключено"));
  }

  void PointPortAt(const std::string& terminal) {
    RemovePort();
    fs::create_symlink(terminal, portName_);
  }
  void RemovePort() { fs::remove(portName_); }

  // The adapter pulled: the device's end closes and its name goes away.
  void PullCable() {
    deadTerminal_ = Slave().PortPath();
    Slave().PullCable();
    RemovePort();
  }

  void ExpectLost() {
    ASSERT_TRUE(WaitUntil([this] { return LabelText(kStatus) == QStringLiteral("Ошибка"); }));
    EXPECT_FALSE(Find<QToolButton>(QStringLiteral("SpeedButtonConnect"))->isChecked());
    EXPECT_TRUE(Find<QToolButton>(QStringLiteral("SpeedButtonDisconnect"))->isChecked());
    ExpectPanelsEnabled(false);
    EXPECT_TRUE(WaitUntil([this] { return !Window().Device().PortOpen(); }))
        << "the dead port is released";
    EXPECT_FALSE(ProcessHolds(deadTerminal_));
    EXPECT_FALSE(Find<QCheckBox>(QStringLiteral("CheckBoxReadMeas"))->isChecked());
    EXPECT_FALSE(Timer("TimerGetMeas")->isActive());
    const QString reason = Find<QLabel>(kStatus)->toolTip();
    EXPECT_TRUE(reason.contains(QString::fromStdString(portName_))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("оборвана"))) << reason.toStdString();
    EXPECT_TRUE(Timer("TimerPortSearch")->isActive());
  }

  void ExpectConnected() {
    EXPECT_TRUE(Find<QToolButton>(QStringLiteral("SpeedButtonConnect"))->isChecked());
    EXPECT_FALSE(Find<QToolButton>(QStringLiteral("SpeedButtonDisconnect"))->isChecked());
    EXPECT_EQ(LabelText(kStatus), QStringLiteral("Подключено"));
    EXPECT_TRUE(Find<QLabel>(kStatus)->toolTip().isEmpty());
    ExpectPanelsEnabled(true);
    EXPECT_FALSE(Timer("TimerPortSearch")->isActive());
    Click(QStringLiteral("ButtonGetMeas"));
    EXPECT_EQ(LabelText(QStringLiteral("LabelModbusStat")), QStringLiteral("OK"))
        << "the port answers";
  }

  void ExpectPanelsEnabled(bool enabled) {
    for (const char* panel : {"GroupBoxParam", "GroupBoxMeas", "GroupBoxCal"}) {
      EXPECT_EQ(Find<QGroupBox>(QString::fromUtf8(panel))->isEnabled(), enabled) << panel;
    }
  }

  QTimer* Timer(const char* name) const { return Find<QTimer>(QString::fromUtf8(name)); }

  QTemporaryDir links_;
  std::string portName_;
  std::string deadTerminal_;
};

TEST_F(LostLineTest, PulledWhilePollingThenPluggedBackUnderTheSameNameResumesPolling) {
  Click(QStringLiteral("CheckBoxReadMeas"));
  ASSERT_TRUE(WaitUntil([this] { return Slave().Requests().size() >= 4; }));

  PullCable();
  ExpectLost();

  Slave().PlugCable();
  Slave().ClearRequests();
  PointPortAt(Slave().PortPath());
  ASSERT_TRUE(WaitUntil([this] { return LabelText(kStatus) == QStringLiteral("Подключено"); }));
  EXPECT_TRUE(Find<QCheckBox>(QStringLiteral("CheckBoxReadMeas"))->isChecked());
  EXPECT_TRUE(Timer("TimerGetMeas")->isActive());
  EXPECT_TRUE(WaitUntil([this] { return Slave().Requests().size() >= 4; }))
      << "polls reach the device again";
  ExpectConnected();
}

TEST_F(LostLineTest, PulledWhileIdleIsSeenAndPluggedBackStaysIdle) {
  PullCable();
  ExpectLost();

  Slave().PlugCable();
  PointPortAt(Slave().PortPath());
  ASSERT_TRUE(WaitUntil([this] { return LabelText(kStatus) == QStringLiteral("Подключено"); }));
  EXPECT_FALSE(Find<QCheckBox>(QStringLiteral("CheckBoxReadMeas"))->isChecked());
  EXPECT_FALSE(Timer("TimerGetMeas")->isActive());
  ExpectConnected();
}

// The adapter comes back under another name: the search goes on until the
// technician connects to the new name, which ends it.
TEST_F(LostLineTest, PluggedBackUnderANewNameIsConnectedByHand) {
  Click(QStringLiteral("CheckBoxReadMeas"));
  PullCable();
  ExpectLost();
  Slave().PlugCable();
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("Ошибка"));

  TypePort(QString::fromStdString(Slave().PortPath()));
  Click(QStringLiteral("SpeedButtonConnect"));
  ExpectConnected();
  EXPECT_FALSE(Find<QCheckBox>(QStringLiteral("CheckBoxReadMeas"))->isChecked())
      << "a connect by hand leaves polling off, as every connect does";
}

TEST_F(LostLineTest, DisconnectEndsTheSearch) {
  constexpr std::chrono::milliseconds kLongerThanTwoSearches{2500};
  PullCable();
  ExpectLost();

  Click(QStringLiteral("SpeedButtonDisconnect"));
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("Отключено"));
  EXPECT_TRUE(Find<QLabel>(kStatus)->toolTip().isEmpty());
  EXPECT_FALSE(Timer("TimerPortSearch")->isActive());

  Slave().PlugCable();
  PointPortAt(Slave().PortPath());
  const auto end = std::chrono::steady_clock::now() + kLongerThanTwoSearches;
  WaitUntil([end] { return std::chrono::steady_clock::now() >= end; },
            kLongerThanTwoSearches + kWaitLimit);
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("Отключено"));
  EXPECT_FALSE(Window().Device().PortOpen());
}

}  // namespace
}  // namespace zorit::test
