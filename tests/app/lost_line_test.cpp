// A pulled cable under the window: the lost line is seen, the port released
// and "Ошибка" shown with the reason, and the same port is looked for until
// it comes back; connecting or disconnecting by hand ends the search. The
// window connects through a link the test re-points, standing in for a
// device name such as /dev/ttyUSB0 that vanishes and comes back; the
// adapter's stable name (as in /dev/serial/by-id) is a link in a folder of
// the test's own, which follows the adapter to its new terminal as udev's
// does. Without a stable name only the same device node is taken back.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/connection.h"
#include "app/main_window/extra_windows.h"
#include "app/support/file_chooser.h"
#include "link/modbus_rtu.h"
#include "link/serial_port.h"
#include "tests/app/window_fixture.h"
#include "tests/link/pty_pair.h"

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
    const fs::path stableFolder = links_.filePath(QStringLiteral("by-id")).toStdString();
    fs::create_directory(stableFolder);
    stableName_ = (stableFolder / "usb-Zorit_2V_00042-if00-port0").string();
    Window().LookForStableNamesIn(stableFolder.string());
    PointPortAt(Slave().PortPath());
    TypePort(QString::fromStdString(portName_));
    Click(QStringLiteral("SpeedButtonConnect"));
    ASSERT_EQ(LabelText(kStatus), QStringLiteral("Подключено"));
  }

  // An adapter with a stable name gets its link too, as udev makes one.
  virtual bool AdapterHasStableName() const { return true; }

  void PointPortAt(const std::string& terminal) {
    RemovePort();
    fs::create_symlink(terminal, portName_);
    if (AdapterHasStableName()) fs::create_symlink(terminal, stableName_);
  }
  void RemovePort() {
    fs::remove(portName_);
    fs::remove(stableName_);
  }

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
  std::string stableName_;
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
// technician connects to the new name, which ends it. Polling resumes as it
// does when the search takes the port back; only a disconnect by hand in
// between makes the next connect one like any other, with polling off.
TEST_F(LostLineTest, PluggedBackUnderANewNameIsConnectedByHandAndPollingResumes) {
  Click(QStringLiteral("CheckBoxReadMeas"));
  PullCable();
  ExpectLost();
  Slave().PlugCable();
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("Ошибка"));

  Slave().ClearRequests();
  TypePort(QString::fromStdString(Slave().PortPath()));
  Click(QStringLiteral("SpeedButtonConnect"));
  ExpectConnected();
  EXPECT_TRUE(Find<QCheckBox>(QStringLiteral("CheckBoxReadMeas"))->isChecked());
  EXPECT_TRUE(Timer("TimerGetMeas")->isActive());
  EXPECT_TRUE(WaitUntil([this] { return Slave().Requests().size() >= 6; }))
      << "the polls go on by themselves";

  PullCable();
  ASSERT_TRUE(WaitUntil([this] { return LabelText(kStatus) == QStringLiteral("Ошибка"); }));
  Click(QStringLiteral("SpeedButtonDisconnect"));
  Slave().PlugCable();

  TypePort(QString::fromStdString(Slave().PortPath()));
  Click(QStringLiteral("SpeedButtonConnect"));
  ExpectConnected();
  EXPECT_FALSE(Find<QCheckBox>(QStringLiteral("CheckBoxReadMeas"))->isChecked());
  EXPECT_FALSE(Timer("TimerGetMeas")->isActive());
}

// Connected by its device node, the adapter comes back under another one
// and the search takes it back by its stable name. From then on the panel
// names the port so: the old node is another program's terminal by the time
// the technician disconnects and connects again.
TEST_F(LostLineTest, TakenBackByItsStableNameIsNamedSoFromThenOn) {
  const std::string firstNode = Slave().PortPath();
  TypePort(QString::fromStdString(firstNode));
  Click(QStringLiteral("SpeedButtonConnect"));
  ASSERT_EQ(LabelText(kStatus), QStringLiteral("Подключено"));
  PullCable();
  ASSERT_TRUE(WaitUntil([this] { return !Window().Device().PortOpen(); }));
  ASSERT_FALSE(ProcessHolds(firstNode));
  // Other terminals opened while the old node is free take the lowest free
  // numbers, its own among them; the adapter then comes back under another.
  std::vector<std::unique_ptr<testing::PtyPair>> others;
  constexpr int kMostOthers = 16;
  while (others.size() < kMostOthers &&
         (others.empty() || others.back()->PortPath() != firstNode)) {
    others.push_back(std::make_unique<testing::PtyPair>());
  }
  Slave().PlugCable();
  ASSERT_NE(Slave().PortPath(), firstNode);
  PointPortAt(Slave().PortPath());
  ASSERT_TRUE(WaitUntil([this] { return LabelText(kStatus) == QStringLiteral("Подключено"); }));

  const auto* box = Find<QComboBox>(QStringLiteral("ComboBoxComPort"));
  EXPECT_EQ(box->currentText(), QString::fromStdString(stableName_));
  Click(QStringLiteral("SpeedButtonDisconnect"));
  Click(QStringLiteral("SpeedButtonConnect"));
  ExpectConnected();
  for (const auto& other : others) {
    EXPECT_EQ(other->Pending(), 0u) << "a request went into " << other->PortPath();
    EXPECT_FALSE(ProcessHolds(other->PortPath()));
  }

  PullCable();
  ASSERT_TRUE(WaitUntil([this] { return LabelText(kStatus) == QStringLiteral("Ошибка"); }));
  const QString reason = Find<QLabel>(kStatus)->toolTip();
  EXPECT_TRUE(reason.contains(QString::fromStdString(stableName_))) << reason.toStdString();
  EXPECT_FALSE(reason.contains(QString::fromStdString(firstNode))) << reason.toStdString();
}

// The connection's state is one value the window and the polling follow:
// each change is announced once, in the order it happened.
TEST_F(LostLineTest, TheConnectionGoesThroughEachStateOnce) {
  using State = ui::ConnectionState;
  auto* connection = Window().findChild<ui::Connection*>();
  ASSERT_NE(connection, nullptr);
  ASSERT_EQ(connection->State(), State::Connected);
  std::vector<State> states;
  // Goes before the list: the window's close at the fixture's end still
  // changes the state.
  const QObject listener;
  QObject::connect(connection, &ui::Connection::StateChanged, &listener,
                   [&states](State state) { states.push_back(state); });

  Click(QStringLiteral("CheckBoxReadMeas"));
  PullCable();
  ASSERT_TRUE(WaitUntil([&] { return connection->State() == State::LostSearching; }));
  Slave().PlugCable();
  PointPortAt(Slave().PortPath());
  ASSERT_TRUE(WaitUntil([&] { return connection->State() == State::Connected; }));
  EXPECT_TRUE(Timer("TimerGetMeas")->isActive()) << "polling resumed with the port";
  Click(QStringLiteral("SpeedButtonDisconnect"));
  TypePort(links_.filePath(QStringLiteral("no-such-port")));
  Click(QStringLiteral("SpeedButtonConnect"));
  ASSERT_TRUE(WaitUntil([&] { return connection->State() == State::Failed; }));
  EXPECT_TRUE(connection->Reason().contains(QStringLiteral("no-such-port")))
      << connection->Reason().toStdString();
  EXPECT_EQ(Find<QLabel>(kStatus)->toolTip(), connection->Reason());
  TypePort(QString::fromStdString(portName_));
  Click(QStringLiteral("SpeedButtonConnect"));

  EXPECT_EQ(states, (std::vector<State>{State::LostSearching, State::Connected, State::Disconnected,
                                        State::Connecting, State::Failed, State::Connecting,
                                        State::Connected}));
  EXPECT_FALSE(Timer("TimerGetMeas")->isActive()) << "a disconnect by hand forgets polling";
  EXPECT_TRUE(connection->Reason().isEmpty());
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

// Answers every save dialog with one path.
class OnePathChooser : public ui::FileChooser {
 public:
  explicit OnePathChooser(QString path) : path_(std::move(path)) {}
  ui::ChosenFile FileToWrite(QWidget*, const ui::FileRequest& request) override {
    return {path_, request.filter.section(QStringLiteral(";;"), 0, 0)};
  }
  QString FileToRead(QWidget*, const ui::FileRequest&) override { return path_; }

 private:
  QString path_;
};

int LinesIn(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? static_cast<int>(file.readAll().count('\n')) : -1;
}

// The label's tooltip is where the recording shows; a disconnect, a connect,
// a lost line and its reconnect each change the label, and none of them may
// hide a recording that goes on.
TEST_F(LostLineTest, RecordingStaysShownAcrossReconnectsWhileItGoesOn) {
  auto* extras = Window().findChild<ui::ExtraWindows*>(QStringLiteral("ExtraWindows"));
  ASSERT_NE(extras, nullptr);
  const QString path = links_.filePath(QStringLiteral("запись.csv"));
  extras->SetFileChooser(std::make_unique<OnePathChooser>(path));
  extras->StartRecording();
  const auto tip = [this] { return Find<QLabel>(kStatus)->toolTip(); };
  ASSERT_TRUE(tip().contains(path)) << tip().toStdString();

  Click(QStringLiteral("SpeedButtonDisconnect"));
  EXPECT_TRUE(tip().contains(path)) << "disconnected: " << tip().toStdString();
  Click(QStringLiteral("SpeedButtonConnect"));
  ASSERT_EQ(LabelText(kStatus), QStringLiteral("Подключено"));
  EXPECT_TRUE(tip().contains(path)) << "connected again: " << tip().toStdString();

  Click(QStringLiteral("CheckBoxReadMeas"));
  PullCable();
  ASSERT_TRUE(WaitUntil([this] { return LabelText(kStatus) == QStringLiteral("Ошибка"); }));
  EXPECT_TRUE(tip().contains(path)) << "line lost: " << tip().toStdString();
  EXPECT_TRUE(tip().contains(QStringLiteral("оборвана"))) << tip().toStdString();

  Slave().PlugCable();
  PointPortAt(Slave().PortPath());
  ASSERT_TRUE(WaitUntil([this] { return LabelText(kStatus) == QStringLiteral("Подключено"); }));
  EXPECT_TRUE(tip().contains(path)) << "reconnected: " << tip().toStdString();
  const int lines = LinesIn(path);
  EXPECT_TRUE(WaitUntil([&] { return LinesIn(path) > lines; })) << "the polls go on being recorded";
  EXPECT_TRUE(extras->Recording());
}

termios SettingsAt(const std::string& path) {
  termios settings{};
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  EXPECT_EQ(tcgetattr(fd, &settings), 0);
  close(fd);
  return settings;
}

// As a shell leaves its terminal: line editing, echo and signals, 9600 baud.
void MakeCooked(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  termios settings{};
  ASSERT_EQ(tcgetattr(fd, &settings), 0);
  settings.c_lflag |= ICANON | ECHO | ISIG;
  settings.c_iflag |= ICRNL;
  settings.c_oflag |= OPOST | ONLCR;
  cfsetispeed(&settings, B9600);
  cfsetospeed(&settings, B9600);
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &settings), 0);
  close(fd);
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetospeed(&a) == cfgetospeed(&b);
}

// A port without a stable name (an on-board port, a pseudo-terminal).
class LostPortWithoutStableNameTest : public LostLineTest {
 protected:
  bool AdapterHasStableName() const override { return false; }
};

// Another program's terminal takes the old name while the port is looked
// for: the search never opens it, so nothing is written to it, it keeps its
// own (cooked) settings, and the label stays "Ошибка" with the reason.
TEST_F(LostPortWithoutStableNameTest, AnotherTerminalUnderTheOldNameIsNeverTaken) {
  Click(QStringLiteral("CheckBoxReadMeas"));
  PullCable();
  ExpectLost();

  testing::PtyPair other;
  MakeCooked(other.PortPath());
  const termios before = SettingsAt(other.PortPath());
  PointPortAt(other.PortPath());
  ASSERT_TRUE(WaitUntil([this] {
    return Find<QLabel>(kStatus)->toolTip().contains(QStringLiteral("другое устройство"));
  })) << Find<QLabel>(kStatus)->toolTip().toStdString();
  EXPECT_EQ(LabelText(kStatus), QStringLiteral("Ошибка"));
  EXPECT_TRUE(Timer("TimerPortSearch")->isActive()) << "the search goes on";
  EXPECT_FALSE(ProcessHolds(other.PortPath()));
  EXPECT_EQ(other.Pending(), 0u) << "a request went into the other terminal";
  EXPECT_TRUE(SameSettings(SettingsAt(other.PortPath()), before));
}

}  // namespace
}  // namespace zorit::test
