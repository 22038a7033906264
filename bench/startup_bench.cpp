// The panel's start-up and memory beside a bare Qt Widgets window with the
// same widgets (bare_window): both started as processes on the X server of
// DISPLAY (run it under Xvfb: xvfb-run -a startup_bench), interleaved, the
// order swapped every round so neither always follows the other. Each run is
// timed from just before its exec to the X server's MapNotify of a top-level
// window whose _NET_WM_PID is the process's (seen from here, so neither
// program is changed for it), and its resident memory is read from
// /proc/PID/status one second after that; then it is ended with SIGTERM.
// Target: the panel at most 1.1 times the bare window in both.
//
// The bare window's widgets are counted from the real window first, made in
// this process on Qt's offscreen platform: each widget as the nearest stock
// Qt class it is built on, with its place, size and text. The innards of a
// table, a combo box or a spin box are left to the stock class to make, and
// windows of their own (the trend, the log) are not part of the main window.
//
// usage: startup_bench [RUNS]   (of each program, default 20)
//        startup_bench --census FILE   (only writes the bare window's widgets)

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window/Unit1.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr double kTargetRatio = 1.1;
constexpr std::chrono::seconds kSettle{1};
constexpr int kMapTimeoutMs = 30000;

// The stock classes bare_window can make, most derived first so that a
// widget takes the nearest one it is built on.
const char* const kStockKinds[] = {
    "QTableWidget", "QTableView",     "QTreeWidget",  "QListWidget", "QPlainTextEdit",
    "QComboBox",    "QDoubleSpinBox", "QSpinBox",     "QLineEdit",   "QPushButton",
    "QToolButton",  "QCheckBox",      "QRadioButton", "QGroupBox",   "QLabel",
    "QProgressBar", "QScrollBar",     "QFrame",       "QWidget"};

QString StockKind(const QWidget& widget) {
  for (const QMetaObject* meta = widget.metaObject(); meta; meta = meta->superClass()) {
    for (const char* kind : kStockKinds) {
      if (std::strcmp(meta->className(), kind) == 0) return QString::fromLatin1(kind);
    }
  }
  return QStringLiteral("QWidget");
}

// Whose innards the stock class makes itself.
bool MakesItsOwnChildren(const QWidget& widget) {
  return qobject_cast<const QAbstractScrollArea*>(&widget) ||
         qobject_cast<const QComboBox*>(&widget) || qobject_cast<const QAbstractSpinBox*>(&widget);
}

QString TextOf(const QWidget& widget) {
  if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->text();
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) return label->text();
  if (const auto* box = qobject_cast<const QGroupBox*>(&widget)) return box->title();
  if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) return edit->text();
  if (const auto* box = qobject_cast<const QComboBox*>(&widget)) return box->currentText();
  return {};
}

struct Census {
  int directWidgets = 0;  // lines written
  int allWidgets = 0;     // every widget under the window, innards included
  int ownWindows = 0;     // windows made with the main window as parent
};

void Write(std::ofstream& out, const QWidget& widget, int parentIndex, const QWidget& window,
           Census& census) {
  for (QObject* object : widget.children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (!child) continue;
    if (child->isWindow()) {
      ++census.ownWindows;
      continue;
    }
    const int index = census.directWidgets++;
    int rows = 0;
    int columns = 0;
    if (const auto* table = qobject_cast<const QTableWidget*>(child)) {
      rows = table->rowCount();
      columns = table->columnCount();
    }
    QString text = TextOf(*child);
    text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QRect place = child->geometry();
    out << parentIndex << '\t' << StockKind(*child).toStdString() << '\t' << place.x() << '\t'
        << place.y() << '\t' << place.width() << '\t' << place.height() << '\t'
        << (child->isVisibleTo(&window) ? 0 : 1) << '\t' << rows << '\t' << columns << '\t'
        << text.toStdString() << '\n';
    if (!MakesItsOwnChildren(*child)) Write(out, *child, index, window, census);
  }
}

// Made in a process of its own's worth of Qt: an application on the
// offscreen platform that is gone again before the runs start.
Census TakeCensus(const std::string& path) {
  int argc = 3;
  char name[] = "startup_bench";
  char option[] = "-platform";
  char platform[] = "offscreen";
  char* argv[] = {name, option, platform, nullptr};
  QApplication application(argc, argv);
  const QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  Census census;
  TForm1 window;
  std::ofstream out(path);
  out << window.width() << '\t' << window.height() << '\n';
  Write(out, window, -1, window, census);
  for (const QWidget* widget : window.findChildren<QWidget*>()) {
    if (!widget->isWindow()) ++census.allWidgets;
  }
  return census;
}

// The bare window's own count of what it made, tables' and boxes' innards
// included, on the offscreen platform without showing it.
int BareWidgetCount(const std::string& censusPath) {
  const std::string command =
      "QT_QPA_PLATFORM=offscreen '" BARE_WINDOW_PROGRAM "' --count '" + censusPath + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  int count = -1;
  if (!pipe || std::fscanf(pipe.get(), "%d", &count) != 1) {
    std::fprintf(stderr, "bare_window --count gave no number\n");
    std::exit(1);
  }
  return count;
}

struct Sample {
  double mappedMs = 0;
  double residentMb = 0;
  double anonymousMb = 0;
  double fileMb = 0;
};

std::optional<double> StatusMb(pid_t pid, const char* key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string word;
  while (status >> word) {
    if (word == key) {
      double kilobytes = 0;
      status >> kilobytes;
      return kilobytes / 1024.0;
    }
  }
  return std::nullopt;
}

class XServer {
 public:
  XServer() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_)) {
      std::fprintf(stderr, "no X display (run it under xvfb-run -a)\n");
      std::exit(2);
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, screen->root, XCB_CW_EVENT_MASK, &mask);
    const char pidName[] = "_NET_WM_PID";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, sizeof pidName - 1, pidName), nullptr);
    pidAtom_ = atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(atom);
    xcb_flush(connection_);
  }
  ~XServer() { xcb_disconnect(connection_); }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // Throws away what earlier runs left.
  void Drain() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
  }

  // The moment the X server mapped a top-level window of process pid.
  std::optional<Clock::time_point> WaitForMap(pid_t pid) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kMapTimeoutMs);
    while (Clock::now() < deadline) {
      xcb_generic_event_t* event = xcb_poll_for_event(connection_);
      if (!event) {
        pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
        poll(&descriptor, 1, 50);
        if (xcb_connection_has_error(connection_)) return std::nullopt;
        continue;
      }
      const Clock::time_point seen = Clock::now();
      const bool map = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
      const xcb_window_t window =
          map ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window : 0;
      const bool overrideRedirect =
          map && reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
      std::free(event);
      if (map && !overrideRedirect && PidOf(window) == pid) return seen;
    }
    return std::nullopt;
  }

 private:
  std::optional<pid_t> PidOf(xcb_window_t window) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    std::optional<pid_t> pid;
    if (reply && xcb_get_property_value_length(reply) == 4) {
      pid = static_cast<pid_t>(*static_cast<const uint32_t*>(xcb_get_property_value(reply)));
    }
    std::free(reply);
    return pid;
  }

  xcb_connection_t* connection_;
  xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
};

// The environment of this bench, on the X server, with the programs'
// settings in a folder of the bench's own.
std::vector<std::string> ChildEnvironment(const std::string& configFolder,
                                          const std::string& runtimeFolder) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    if (text.rfind("QT_QPA_PLATFORM=", 0) == 0 || text.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
        text.rfind("XDG_RUNTIME_DIR=", 0) == 0) {
      continue;
    }
    entries.push_back(text);
  }
  entries.push_back("QT_QPA_PLATFORM=xcb");
  entries.push_back("XDG_CONFIG_HOME=" + configFolder);
  entries.push_back("XDG_RUNTIME_DIR=" + runtimeFolder);
  return entries;
}

Sample RunOnce(XServer& display, const std::vector<std::string>& argv,
               const std::vector<std::string>& environment) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);
  display.Drain();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const Clock::time_point start = Clock::now();
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0) {
    std::perror(args[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  const std::optional<Clock::time_point> mapped = display.WaitForMap(pid);
  if (!mapped) {
    std::fprintf(stderr, "%s mapped no window\n", args[0]);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::exit(1);
  }
  std::this_thread::sleep_until(*mapped + kSettle);
  Sample sample;
  sample.mappedMs = Milliseconds(*mapped - start).count();
  sample.residentMb = StatusMb(pid, "VmRSS:").value_or(0);
  sample.anonymousMb = StatusMb(pid, "RssAnon:").value_or(0);
  sample.fileMb = StatusMb(pid, "RssFile:").value_or(0);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return sample;
}

struct Spread {
  double min = 0;
  double median = 0;
  double max = 0;
};

Spread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median, values.back()};
}

void PrintRow(const char* what, const char* unit, const std::vector<Sample>& panel,
              const std::vector<Sample>& bare, double Sample::*field) {
  std::vector<double> panelValues;
  std::vector<double> bareValues;
  for (const Sample& sample : panel) panelValues.push_back(sample.*field);
  for (const Sample& sample : bare) bareValues.push_back(sample.*field);
  const Spread p = SpreadOf(panelValues);
  const Spread b = SpreadOf(bareValues);
  std::printf(
      "%-28s panel %7.1f / %7.1f / %7.1f %s   bare %7.1f / %7.1f / %7.1f %s   "
      "ratio of medians %.2f, of minima %.2f\n",
      what, p.min, p.median, p.max, unit, b.min, b.median, b.max, unit, p.median / b.median,
      p.min / b.min);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 3 && std::strcmp(argv[1], "--census") == 0) {
    const Census census = TakeCensus(argv[2]);
    std::printf("%d widgets written\n", census.directWidgets);
    return 0;
  }
  const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  if (runs < 1) {
    std::fprintf(stderr, "usage: %s [RUNS]\n", argv[0]);
    return 2;
  }
  const QTemporaryDir folder;
  if (!folder.isValid()) return 1;
  const std::string censusPath = folder.filePath(QStringLiteral("census.tsv")).toStdString();
  const Census census = TakeCensus(censusPath);
  std::printf(
      "widgets under the window, innards included: panel %d, bare window %d (%d placed "
      "from the panel's; %d windows of the panel's own left out)\n",
      census.allWidgets, BareWidgetCount(censusPath), census.directWidgets, census.ownWindows);

  // Qt wants its runtime folder private (0700), as the mkdtemp folder is.
  const std::vector<std::string> environment = ChildEnvironment(
      folder.filePath(QStringLiteral("config")).toStdString(), folder.path().toStdString());
  const std::vector<std::string> panelCommand = {ZORIT_PANEL_PROGRAM};
  const std::vector<std::string> bareCommand = {BARE_WINDOW_PROGRAM, censusPath};
  XServer display;
  // One of each first, unmeasured, so neither meets a cold page cache.
  RunOnce(display, panelCommand, environment);
  RunOnce(display, bareCommand, environment);
  std::vector<Sample> panel;
  std::vector<Sample> bare;
  for (int round = 0; round < runs; ++round) {
    if (round % 2 == 0) {
      panel.push_back(RunOnce(display, panelCommand, environment));
      bare.push_back(RunOnce(display, bareCommand, environment));
    } else {
      bare.push_back(RunOnce(display, bareCommand, environment));
      panel.push_back(RunOnce(display, panelCommand, environment));
    }
  }
  std::printf(
      "%d runs of each, min / median / max; target: the panel at most %.1f times the "
      "bare window\n",
      runs, kTargetRatio);
  PrintRow("exec to mapped window", "ms", panel, bare, &Sample::mappedMs);
  PrintRow("resident 1 s after", "MB", panel, bare, &Sample::residentMb);
  PrintRow("  of it anonymous", "MB", panel, bare, &Sample::anonymousMb);
  PrintRow("  of it file-backed", "MB", panel, bare, &Sample::fileMb);
  return 0;
}
