// Runs the window on whatever display Qt is given (the test runs it on a real
// X server), connects it to a simulated device, fills its tables by clicking
// as a technician would, and saves a picture of it. On Linux the device runs
// in this program on a pseudo-terminal; on Windows (under Wine) it is the COM
// port the test runner mapped to one.
//
//   window_snapshot <picture.png>
//
// Ends with 0 when the window connected, every exchange read "OK" and filled
// all four tables, no handler failed, and the picture was written.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "app/main_window/Unit1.h"
#include "app/support/error_box.h"
#include "app/widgets/value_list_editor.h"
#ifdef _WIN32
#include "tests/link/sim_ports.h"
#else
#include "sim/pty_slave.h"
#endif

namespace {

bool Click(TForm1& window, const char* name) {
  auto* button = window.findChild<QAbstractButton*>(QString::fromUtf8(name));
  if (!button) {
    std::fprintf(stderr, "no button %s\n", name);
    return false;
  }
  QTest::mouseClick(button, Qt::LeftButton);
  // The click's jobs run on the device thread; their results come back
  // through the event loop.
  if (!QTest::qWaitFor([&window] { return window.Device().Idle(); }, 5000)) {
    std::fprintf(stderr, "%s: the device thread never came back\n", name);
    return false;
  }
  return true;
}

bool TypePort(TForm1& window, const QString& port) {
  auto* box = window.findChild<QComboBox*>(QStringLiteral("ComboBoxComPort"));
  if (!box || !box->lineEdit()) {
    std::fprintf(stderr, "no port box\n");
    return false;
  }
  box->lineEdit()->clear();
  QTest::keyClicks(box->lineEdit(), port);
  return true;
}

QString LabelText(TForm1& window, const char* name) {
  const auto* label = window.findChild<QLabel*>(QString::fromUtf8(name));
  return label ? label->text() : QString();
}

bool AllValuesFilled(TForm1& window, const char* name) {
  const auto* grid = window.findChild<zorit::ui::ValueListEditor*>(QString::fromUtf8(name));
  if (!grid || grid->RowCount() == 0) {
    return false;
  }
  for (int row = 1; row <= grid->RowCount(); ++row) {
    if (grid->Value(row).isEmpty()) {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <picture.png>\n", argv[0]);
    return 2;
  }
  QApplication application(argc, argv);
  // The window remembers the port it connected to: in a folder of this run,
  // never in the user's own settings.
  const QTemporaryDir settings;
  if (!settings.isValid()) {
    std::fprintf(stderr, "no folder for the settings\n");
    return 1;
  }
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
  bool handlerFailed = false;
  zorit::ui::SetErrorReporter([&handlerFailed](const QString& message) {
    std::fprintf(stderr, "handler error: %s\n", qPrintable(message));
    handlerFailed = true;
  });

#ifdef _WIN32
  const QString port =
      QString::fromStdString(zorit::testing::SimulatedDevicePort("none", 0).value_or(""));
  if (port.isEmpty()) {
    std::fprintf(stderr, "no simulated device in ZORIT_SIM_PORTS\n");
    return 1;
  }
#else
  zorit::sim::PtySlave device;
  const QString port = QString::fromStdString(device.PortPath());
#endif
  TForm1 window;
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) {
    std::fprintf(stderr, "the window was never shown\n");
    return 1;
  }
  if (!TypePort(window, port) || !Click(window, "SpeedButtonConnect")) {
    return 1;
  }
  const QString status = LabelText(window, "LabelConnStat");
  std::printf("connection: %s\n", qPrintable(status));
  if (status != QStringLiteral("Подключено")) {
    return 1;
  }
  // Each exchange must succeed and fill its tables: a window that shows
  // "Error" everywhere is no picture of a working panel.
  for (const char* button : {"ButtonGetMeas", "ButtonRead", "Button3"}) {
    if (!Click(window, button)) {
      return 1;
    }
    const QString exchange = LabelText(window, "LabelModbusStat");
    std::printf("%s: %s\n", button, qPrintable(exchange));
    if (exchange != QStringLiteral("OK")) {
      return 1;
    }
  }
  for (const char* grid : {"ValueListEditorMeas", "ValueListEditorMeas2", "ValueListEditorParam",
                           "ValueListEditorParam2"}) {
    if (!AllValuesFilled(window, grid)) {
      std::fprintf(stderr, "%s has empty values\n", grid);
      return 1;
    }
  }
  QApplication::processEvents();
  if (!window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "could not write %s\n", argv[1]);
    return 1;
  }
  std::printf("picture: %s\n", argv[1]);
  window.close();
  return handlerFailed ? 1 : 0;
}
