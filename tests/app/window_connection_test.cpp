// The connection panel: its four states and every way between them, with
// real clicks on the window and the simulated device on a pseudo-terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <csignal>
#include <cstddef>
#include <string>

#include "app/core/remembered_port.h"
#include "app/support/termination_signals.h"
#include "link/modbus_rtu.h"
#include "link/serial_port.h"
#include "tests/app/window_fixture.h"

namespace zorit::test {
namespace {

const QString kConnect = QStringLiteral("SpeedButtonConnect");
const QString kDisconnect = QStringLiteral("SpeedButtonDisconnect");

// Whether another open of path gets the port, i.e. nobody holds it; the
// probe's own open is released again.
bool PortIsFree(const std::string& path) {
  // ClosePort runs whatever OpenPort returned and before the status is judged. Left open, the
  // probe would hold the port itself and spoil the next check or connect.
  PortDescriptor probe = kNoPort;
  const int status = OpenPort(probe, path);
  ClosePort(probe);
  return status == kPortOpen;
}

// Tests act through Click, TypePort and ConnectToSlave, then compare the whole panel with one of
// the four PanelState constants below. The panel's own view, Device().PortOpen(), is paired with
// PortIsFree, which asks the system from outside.
class ConnectionPanel : public WindowFixture {
 protected:
  // Whether a poll over the window's open port reaches device and is answered.
  bool WindowPortAnswers(sim::PtySlave& device) {
    // The count is taken before the click, so requests of earlier polls do not matter. One click
    // must add exactly two: a device that had logged 4 must show 6.
    const std::size_t before = device.Requests().size();
    Click(QStringLiteral("ButtonGetMeas"));
    // Click has already waited for the device thread, so the count is final. The label check adds
    // that the poll was answered, as a request that merely reached a silent device would also be
    // counted.
    return device.Requests().size() == before + 2 &&
           LabelText(QStringLiteral("LabelModbusStat")) == QStringLiteral("OK");
  }

  struct PanelState {
    bool connectDown;
    bool disconnectDown;
    QString status;
    bool panelsEnabled;
  };

  // Plain EXPECTs, so one run reports each part of the panel that is off, not just the first.
  void ExpectState(const PanelState& expected) const {
    EXPECT_EQ(Find<QToolButton>(kConnect)->isChecked(), expected.connectDown);
    EXPECT_EQ(Find<QToolButton>(kDisconnect)->isChecked(), expected.disconnectDown);
    EXPECT_EQ(LabelText(QStringLiteral("LabelConnStat")), expected.status);
    for (const char* panel : {"GroupBoxParam", "GroupBoxMeas", "GroupBoxCal"}) {
      EXPECT_EQ(Find<QGroupBox>(QString::fromUtf8(panel))->isEnabled(), expected.panelsEnabled)
          << panel;
    }
    // The channel-2 headings stay greyed whatever the panels' state.
    for (const char* heading : {"StaticText4", "StaticText5"}) {
      EXPECT_FALSE(Find<QLabel>(QString::fromUtf8(heading))->isEnabled()) << heading;
    }
    // A status never shows clipped.
    const auto* label = Find<QLabel>(QStringLiteral("LabelConnStat"));
    // sizeHint follows the text now in the label, so the check is made anew for each status a test
    // passes through.
    EXPECT_GE(label->width(), label->sizeHint().width());
  }

  // The check box and the timer are looked at separately: a box that is clear over a timer still
  // running would go on polling.
  void ExpectPollingOff() const {
    EXPECT_FALSE(Find<QCheckBox>(QStringLiteral("CheckBoxReadMeas"))->isChecked());
    EXPECT_FALSE(Window().findChild<QTimer*>(QStringLiteral("TimerGetMeas"))->isActive());
  }

  // kStart and kDisconnected differ in one field, the Disconnect button being down. Text and
  // panels are the same, so the buttons alone tell a fresh window from one disconnected by hand.
  static inline const PanelState kStart{false, false, QStringLiteral("Отключено"), false};
  static inline const PanelState kConnected{true, false, QStringLiteral("Подключено"), true};
  static inline const PanelState kDisconnected{false, true, QStringLiteral("Отключено"), false};
  static inline const PanelState kFailed{false, true, QStringLiteral("Ошибка"), false};
};

TEST_F(ConnectionPanel, StartsWithNoPortBothButtonsUpAndPanelsDisabled) {
  ExpectState(kStart);
  ExpectPollingOff();
  EXPECT_FALSE(Window().Device().PortOpen());
  for (const char* label : {"LabelModbusStat", "LabelCalibModbusStat", "LabelCalibModbusStat2"}) {
    EXPECT_EQ(LabelText(QString::fromUtf8(label)), QStringLiteral("...")) << label;
  }
}

TEST_F(ConnectionPanel, ConnectOpensTheTypedPortAndEnablesThePanels) {
  ConnectToSlave();
  ExpectState(kConnected);
  // An ASSERT, since polling and probing below mean nothing without an open port.
  ASSERT_TRUE(Window().Device().PortOpen());
  EXPECT_TRUE(WindowPortAnswers(Slave()));
  EXPECT_FALSE(PortIsFree(Slave().PortPath()));
  EXPECT_TRUE(errors_.Messages().isEmpty());
}

// Every "Ошибка" says why in the label's tooltip, with the port's path.
TEST_F(ConnectionPanel, ConnectToAPortThatCannotOpenFailsAndSaysWhy) {
  PortDescriptor heldElsewhere = kNoPort;
  // The test itself plays the other program: it keeps the simulated device's port open through the
  // loop for the last case.
  ASSERT_EQ(OpenPort(heldElsewhere, Slave().PortPath()), kPortOpen);
  // typed goes into the field, path is what the tooltip must name. A bare name gets /dev/ put in
  // front, so "null" becomes "/dev/null"; a full path stays as it is, and an empty field leaves
  // "/dev/".
  const struct {
    const char* what;
    QString typed;
    QString path;
    QString reason;
  } cases[] = {
      {"a name with no such device", QStringLiteral("ttyZoritMissing0"),
       QStringLiteral("/dev/ttyZoritMissing0"), QStringLiteral("порт не найден")},
      {"a full path with no such device", QStringLiteral("/dev/zorit-missing-port"),
       QStringLiteral("/dev/zorit-missing-port"), QStringLiteral("порт не найден")},
      {"an empty field, which leaves the bare device folder", QString(), QStringLiteral("/dev/"),
       QStringLiteral("это не последовательный порт")},
      {"a device that is no terminal", QStringLiteral("null"), QStringLiteral("/dev/null"),
       QStringLiteral("это не последовательный порт")},
      {"the controlling terminal", QStringLiteral("/dev/tty"), QStringLiteral("/dev/tty"),
       QStringLiteral("терминал, из которого запущена программа")},
      {"the pseudo-terminal multiplexer", QStringLiteral("/dev/ptmx"), QStringLiteral("/dev/ptmx"),
       QStringLiteral("мультиплексор псевдотерминалов")},
      {"a port another program holds", QString::fromStdString(Slave().PortPath()),
       QString::fromStdString(Slave().PortPath()), QStringLiteral("порт занят")},
  };
  for (const auto& attempt : cases) {
    SCOPED_TRACE(attempt.what);
    TypePort(attempt.typed);
    // Shows that the typing replaced the text of the attempt before; otherwise the click would try
    // the wrong port.
    EXPECT_EQ(Find<QComboBox>(QStringLiteral("ComboBoxComPort"))->currentText(), attempt.typed);
    Click(kConnect);
    ExpectState(kFailed);
    EXPECT_FALSE(Window().Device().PortOpen());
    // From the second attempt on the panel is already in the failed state, so ExpectState alone
    // would pass if the click did nothing. Path and reason together differ from one attempt to the
    // next, so a tooltip left over is caught here.
    const QString tip = Find<QLabel>(QStringLiteral("LabelConnStat"))->toolTip();
    EXPECT_TRUE(tip.contains(attempt.reason)) << tip.toStdString();
    EXPECT_TRUE(tip.contains(attempt.path)) << tip.toStdString();
  }
  // A port that does not open is an expected outcome: it shows in the label and raises no error
  // box.
  EXPECT_TRUE(errors_.Messages().isEmpty());
  // Must come before ConnectToSlave, which needs this same port and would find it taken.
  ClosePort(heldElsewhere);

  ConnectToSlave();
  ExpectState(kConnected);
  EXPECT_TRUE(Find<QLabel>(QStringLiteral("LabelConnStat"))->toolTip().isEmpty())
      << "the reason goes with the failure";
}

// zorit-panel --port NAME: connected at start with nothing typed, and the
// port of that one run (a simulated device's pseudo-terminal, say) does not
// replace the port the technician chose last.
TEST_F(ConnectionPanel, PortGivenAtStartConnectsAndIsNotRemembered) {
  // A known name is stored first, so that the check further down can tell "left alone" from "never
  // written".
  ui::RememberPort(QStringLiteral("ttyUSB3"));
  Window().ConnectAtStart(QString::fromStdString(Slave().PortPath()));
  // ConnectAtStart is called directly, not through Click, so the wait for the device thread has to
  // be asked for here.
  WaitForDevice();
  ExpectState(kConnected);
  EXPECT_EQ(Find<QComboBox>(QStringLiteral("ComboBoxComPort"))->currentText(),
            QString::fromStdString(Slave().PortPath()));
  EXPECT_TRUE(WindowPortAnswers(Slave()));
  EXPECT_EQ(ui::RememberedPort(), QStringLiteral("ttyUSB3"));

  // A connect by hand afterwards is remembered as ever.
  Click(kDisconnect);
  ConnectToSlave();
  ExpectState(kConnected);
  EXPECT_EQ(ui::RememberedPort(), QString::fromStdString(Slave().PortPath()));
}

TEST_F(ConnectionPanel, ConnectAfterAFailureWorksAsFromTheStart) {
  TypePort(QStringLiteral("ttyZoritMissing0"));
  Click(kConnect);
  ExpectState(kFailed);

  ConnectToSlave();
  ExpectState(kConnected);
  EXPECT_TRUE(WindowPortAnswers(Slave()));
}

// Both buttons start up. The click puts Disconnect down and nothing else moves, which is the one
// field between kStart and kDisconnected.
TEST_F(ConnectionPanel, DisconnectAtStartChangesNothingButTheButton) {
  Click(kDisconnect);
  ExpectState(kDisconnected);
  ExpectPollingOff();
  EXPECT_FALSE(Window().Device().PortOpen());
  EXPECT_TRUE(errors_.Messages().isEmpty());
}

TEST_F(ConnectionPanel, DisconnectReleasesThePortAndDisablesThePanels) {
  ConnectToSlave();
  Click(kDisconnect);
  ExpectState(kDisconnected);
  EXPECT_FALSE(Window().Device().PortOpen());
  // PortOpen gives the window's own account; this open from outside shows that the descriptor is
  // really gone.
  EXPECT_TRUE(PortIsFree(Slave().PortPath()));
}

TEST_F(ConnectionPanel, DisconnectWhilePollingStopsThePollsAndReleasesThePort) {
  ConnectToSlave();
  Click(QStringLiteral("CheckBoxReadMeas"));
  auto* timer = Window().findChild<QTimer*>(QStringLiteral("TimerGetMeas"));
  // Polling must be seen running first, or finding it stopped at the end would prove nothing.
  ASSERT_TRUE(timer->isActive());
  ASSERT_TRUE(WaitUntil([this] { return !Slave().Requests().empty(); }));
  const std::size_t polled = Slave().Requests().size();

  Click(kDisconnect);
  EXPECT_EQ(Slave().Requests().size(), polled) << "no last poll on the way out";
  ExpectState(kDisconnected);
  ExpectPollingOff();
  EXPECT_FALSE(Window().Device().PortOpen());
  EXPECT_TRUE(PortIsFree(Slave().PortPath()));
}

TEST_F(ConnectionPanel, ConnectWhileConnectedSwitchesToTheNewlyTypedPort) {
  // A second simulated device with a pseudo-terminal of its own, so that the checks can tell which
  // port the window holds and polls.
  sim::PtySlave second;
  ConnectToSlave();
  ExpectState(kConnected);

  TypePort(QString::fromStdString(second.PortPath()));
  Click(kConnect);
  ExpectState(kConnected);
  EXPECT_TRUE(PortIsFree(Slave().PortPath()));
  EXPECT_FALSE(PortIsFree(second.PortPath()));

  // Emptied after the switch, so that any request found here afterwards must come from a poll sent
  // to the old port.
  Slave().ClearRequests();
  EXPECT_TRUE(WindowPortAnswers(second));
  EXPECT_TRUE(Slave().Requests().empty());
}

// Another port is another device: the last readings of the one before,
// greyed once its polls failed, go with it. The same port again keeps them.
TEST_F(ConnectionPanel, ConnectToAnotherPortClearsTheMeasurementTables) {
  // Both grids, looked up by name at each call. They have the same type, so std::array deduces its
  // element and size.
  const auto grids = [this] {
    return std::array{Find<ui::ValueListEditor>(QStringLiteral("ValueListEditorMeas")),
                      Find<ui::ValueListEditor>(QStringLiteral("ValueListEditorMeas2"))};
  };
  sim::PtySlave second;
  ConnectToSlave();
  ASSERT_TRUE(WindowPortAnswers(Slave()));
  // One good poll, then one the device leaves unanswered: the grids now hold old values marked
  // stale. Both facts are asserted before the switch, because grids empty from the start would
  // pass the checks after it.
  Slave().SetFault(sim::Fault::Silent);
  Click(QStringLiteral("ButtonGetMeas"));
  for (const ui::ValueListEditor* grid : grids()) {
    ASSERT_TRUE(grid->ValuesStale());
    ASSERT_FALSE(grid->Value(1).isEmpty());
  }

  Click(kDisconnect);
  TypePort(QString::fromStdString(second.PortPath()));
  Click(kConnect);
  ExpectState(kConnected);
  for (const ui::ValueListEditor* grid : grids()) {
    SCOPED_TRACE(grid->objectName().toStdString());
    EXPECT_FALSE(grid->ValuesStale());
    EXPECT_TRUE(grid->toolTip().isEmpty()) << grid->toolTip().toStdString();
    // Grid rows count from 1, so the last one is RowCount() itself.
    for (int row = 1; row <= grid->RowCount(); ++row) {
      EXPECT_TRUE(grid->Value(row).isEmpty()) << "row " << row;
    }
  }

  ASSERT_TRUE(WindowPortAnswers(second));
  // A snapshot of the second device's readings. The port field is not touched between the two
  // clicks, so the connect goes to the same port and must leave these values in place.
  const QStringList shown = GridValues(QStringLiteral("ValueListEditorMeas"));
  Click(kDisconnect);
  Click(kConnect);
  ExpectState(kConnected);
  EXPECT_EQ(GridValues(QStringLiteral("ValueListEditorMeas")), shown);
}

TEST_F(ConnectionPanel, ConnectWhileConnectedToAMissingPortReleasesTheOldOne) {
  ConnectToSlave();
  TypePort(QStringLiteral("ttyZoritMissing0"));
  Click(kConnect);
  // The window does not fall back to the port it had: the old one is given up even though the new
  // one fails to open.
  ExpectState(kFailed);
  EXPECT_FALSE(Window().Device().PortOpen());
  EXPECT_TRUE(PortIsFree(Slave().PortPath()));
}

TEST_F(ConnectionPanel, PickingAnotherPortWhileConnectedLeavesTheOpenPortAlone) {
  ConnectToSlave();
  // Typing alone, with no click on Connect. The poll at the end still goes to the port opened
  // before, not to the one named in the field.
  TypePort(QStringLiteral("ttyZoritMissing0"));
  ExpectState(kConnected);
  EXPECT_TRUE(Window().Device().PortOpen());
  EXPECT_TRUE(WindowPortAnswers(Slave()));
}

TEST_F(ConnectionPanel, ClosingTheWindowWhileConnectedReleasesThePort) {
  ConnectToSlave();
  Click(QStringLiteral("CheckBoxReadMeas"));
  const std::size_t polled = Slave().Requests().size();
  // close() returns whether the window accepted it. The fixture still owns the closed window, so
  // its device and controls can be questioned below.
  ASSERT_TRUE(Window().close());
  EXPECT_EQ(Slave().Requests().size(), polled) << "no last poll on the way out";
  EXPECT_FALSE(Window().Device().PortOpen());
  EXPECT_TRUE(PortIsFree(Slave().PortPath()));
  ExpectPollingOff();
}

// What a logout sends: the window closes as on the user's close, so the
// port is released and the kernel's exclusive mode is off the terminal
// (which the simulated device keeps alive) for the next panel to open it.
TEST_F(ConnectionPanel, TerminationSignalsCloseTheWindowAndReleaseThePort) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
    // The pass before closed the window. Unless shown again, the wait for it to become invisible
    // would end at once and test nothing.
    Window().show();
    ConnectToSlave();
    // Has to exist before the raise: by default either signal would end the test program itself.
    // It lives for one pass, so the second signal meets a new one.
    const ui::CloseOnTerminationSignals closeOnLogout(Window());
    ASSERT_EQ(std::raise(signal), 0);
    // The wait runs the event loop, so a close that is delivered through it gets its turn.
    EXPECT_TRUE(WaitUntil([this] { return !Window().isVisible(); }));
    EXPECT_FALSE(Window().Device().PortOpen());
    // A plain open rather than OpenPort, so nothing but the terminal's own mode is looked at.
    // O_NOCTTY keeps it from becoming the test's controlling terminal, and O_NONBLOCK keeps the
    // open from waiting for a line.
    const int probe = open(Slave().PortPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(probe, 0);
    // Starts at -1, so that a failed ioctl cannot pass for 0, the answer for "not exclusive". The
    // mode is read because a privileged user's open succeeds even on an exclusive terminal.
    int exclusive = -1;
    EXPECT_EQ(ioctl(probe, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "the exclusive mode outlived the panel";
    // Closed before PortIsFree, which should judge the port without a descriptor of the test's own
    // on it.
    close(probe);
    EXPECT_TRUE(PortIsFree(Slave().PortPath()));
  }
}

TEST_F(ConnectionPanel, ClosingTheWindowWhenNotConnectedRunsNothing) {
  TypePort(QStringLiteral("ttyZoritMissing0"));
  Click(kConnect);
  ASSERT_TRUE(Window().close());
  // The status tells whether a disconnect ran: it would have left "Отключено", as kDisconnected
  // has it, in place of the failure.
  EXPECT_EQ(LabelText(QStringLiteral("LabelConnStat")), QStringLiteral("Ошибка"));
}

// The grouped speed buttons as the handlers rely on them.
TEST_F(ConnectionPanel, ClickOnTheDownButtonRunsItsHandlerAgain) {
  Click(kDisconnect);
  auto* status = Find<QLabel>(QStringLiteral("LabelConnStat"));
  // The button is already down and the status already right, so a second click that did nothing
  // would go unseen. The planted text gives it away: ExpectState passes only if the handler wrote
  // the status again.
  status->setText(QStringLiteral("marker"));
  Click(kDisconnect);
  ExpectState(kDisconnected);
}

TEST_F(ConnectionPanel, PuttingAButtonDownFromCodeRunsNoHandler) {
  ConnectToSlave();
  // setChecked moves the pair, and the other button comes up, but it is not a click. The status
  // and the open port therefore stay as they were, in both directions.
  Find<QToolButton>(kDisconnect)->setChecked(true);
  EXPECT_FALSE(Find<QToolButton>(kConnect)->isChecked());
  EXPECT_EQ(LabelText(QStringLiteral("LabelConnStat")), QStringLiteral("Подключено"));
  EXPECT_TRUE(Window().Device().PortOpen());

  Find<QToolButton>(kConnect)->setChecked(true);
  EXPECT_FALSE(Find<QToolButton>(kDisconnect)->isChecked());
  EXPECT_EQ(LabelText(QStringLiteral("LabelConnStat")), QStringLiteral("Подключено"));
  EXPECT_TRUE(WindowPortAnswers(Slave()));
}

TEST_F(ConnectionPanel, DisabledPanelsTakeNoClicks) {
  // Nothing has connected yet, so the panels are disabled, and Qt gives a disabled widget no mouse
  // clicks.
  Click(QStringLiteral("CheckBoxReadMeas"));
  ExpectPollingOff();
}

}  // namespace
}  // namespace zorit::test
