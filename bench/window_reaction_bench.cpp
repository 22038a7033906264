// How the window reacts while the device thread polls: the real window,
// connected to the simulated device on a pseudo-terminal in this process,
// with polling off, on, and on with channel 2 silent (each of its exchanges
// then takes the full reply wait and the quiet wait after it).
//
// Two probes run on the window's thread meanwhile:
//  - a 5 ms timer; how late each tick comes is how long the event loop was
//    kept from running (a stall);
//  - key presses posted from another thread, at random moments, into the
//    open editor of a parameter cell, as the window system hands over a key
//    the technician types; a key's latency runs from its posting until the
//    editor is painted with its text (the time until its text is in the
//    editor is given too). Keys alternate between "1" and Backspace, so the
//    cell's text stays short.
// Before the probes start, each scenario runs as long again with nothing but
// the window, for the processor time of its threads and the memory.
//
// Targets: while polling, the 99th percentile of the stalls at most 30 ms,
// and every typed character shown within 100 ms.
//
// usage: window_reaction_bench [SECONDS]   (of probing per scenario, default 60)
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM names another, for
// example under Xvfb: xvfb-run -a env QT_QPA_PLATFORM=xcb window_reaction_bench

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window/Unit1.h"
#include "app/widgets/value_list_editor.h"
#include "sim/pty_slave.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr std::chrono::milliseconds kStallTick{5};
constexpr double kStallTargetMs = 30.0;
constexpr double kKeyTargetMs = 100.0;
// The pause between one key shown and the next key posted.
constexpr int kKeyGapMinMs = 20;
constexpr int kKeyGapMaxMs = 300;
constexpr std::chrono::milliseconds kDeviceWait{5000};
constexpr std::size_t kWorstShown = 3;

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) {
    return 0.0;
  }
  std::ranges::sort(values);
  const auto rank =
      static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

double Max(const std::vector<double>& values) {
  return values.empty() ? 0.0 : std::ranges::max(values);
}

// Runs the window's event loop for the time given, as the application's own
// loop runs it: waiting for events, never sleeping past them.
void RunEventLoop(std::chrono::milliseconds time) {
  QEventLoop loop;
  QTimer::singleShot(time, &loop, &QEventLoop::quit);
  loop.exec();
}

// The threads of this process by id, with the processor time each has used.
std::map<int, double> ThreadCpuSeconds() {
  std::map<int, double> threads;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The name in parentheses may hold spaces; the fields after it do not.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) {
      continue;
    }
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    double utime = 0;
    double stime = 0;
    // State is field 3 of the line; user and system time are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
      if (index == 14) {
        utime = std::stod(field);
      } else if (index == 15) {
        stime = std::stod(field);
      }
    }
    threads[std::stoi(entry.path().filename().string())] = (utime + stime) / tick;
  }
  return threads;
}

std::string ThreadName(int tid) {
  std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

double PeakResidentMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // In kibibytes.
  return static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;
}

// The calling thread's time on a processor and time waiting in the run
// queue for one, from the scheduler's own count (nanoseconds).
class SchedulerCount {
 public:
  SchedulerCount() : file_(open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
  ~SchedulerCount() {
    if (file_ >= 0) {
      close(file_);
    }
  }
  SchedulerCount(const SchedulerCount&) = delete;
  SchedulerCount& operator=(const SchedulerCount&) = delete;

  struct Sample {
    double ranMs = 0;
    double queuedMs = 0;
  };
  Sample Read() const {
    std::array<char, 128> text{};
    const ssize_t got = file_ >= 0 ? pread(file_, text.data(), text.size() - 1, 0) : -1;
    Sample sample;
    unsigned long long ran = 0;
    unsigned long long queued = 0;
    if (got > 0 && std::sscanf(text.data(), "%llu %llu", &ran, &queued) == 2) {
      sample.ranMs = static_cast<double>(ran) / 1e6;
      sample.queuedMs = static_cast<double>(queued) / 1e6;
    }
    return sample;
  }

 private:
  int file_;
};

// The calling thread's context switches and page faults so far.
struct ThreadCounts {
  long waits = 0;      // gave up the processor: slept or blocked
  long preempted = 0;  // taken off the processor
  long majorFaults = 0;

  static ThreadCounts Now() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_nvcsw, usage.ru_nivcsw, usage.ru_majflt};
  }
};

// How late a 5 ms timer fires: armed again at each firing, so every firing
// is measured against its own due time. Each stall is also split by the
// scheduler's count: a thread kept waiting for a processor (a busy machine)
// is told from one running or blocked in the window's own work.
class StallProbe : public QObject {
 public:
  struct Stall {
    double lateMs = 0;
    Clock::time_point firedAt;
    double ranMs = 0;     // of the timer's whole period and its lateness
    double queuedMs = 0;  // the same, waiting for a processor
    long waits = 0;       // and the thread's context switches and page-ins
    long preempted = 0;
    long majorFaults = 0;
  };

  StallProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { Fired(); });
  }

  void Start() {
    stalls_.clear();
    Arm();
  }
  void Stop() { timer_.stop(); }
  const std::vector<Stall>& Stalls() const { return stalls_; }

 private:
  void Arm() {
    armedAt_ = scheduler_.Read();
    countsAt_ = ThreadCounts::Now();
    due_ = Clock::now() + kStallTick;
    timer_.start(kStallTick);
  }
  void Fired() {
    const Clock::time_point firedAt = Clock::now();
    const double late = std::max(0.0, Milliseconds(firedAt - due_).count());
    const SchedulerCount::Sample now = scheduler_.Read();
    const ThreadCounts counts = ThreadCounts::Now();
    stalls_.push_back({late, firedAt, now.ranMs - armedAt_.ranMs, now.queuedMs - armedAt_.queuedMs,
                       counts.waits - countsAt_.waits, counts.preempted - countsAt_.preempted,
                       counts.majorFaults - countsAt_.majorFaults});
    Arm();
  }

  QTimer timer_;
  SchedulerCount scheduler_;
  SchedulerCount::Sample armedAt_;
  ThreadCounts countsAt_;
  Clock::time_point due_;
  std::vector<Stall> stalls_;
};

// The control: a plain thread with no Qt and no work, sleeping 5 ms at a
// time, and how late it wakes. What it suffers the machine does to any
// thread; a stall of the window's thread it shares is not the window's.
class Sleeper {
 public:
  struct Wake {
    Clock::time_point at;
    double lateMs;
  };

  void Start() {
    thread_ = std::jthread([this](const std::stop_token& stop) {
      std::vector<Wake> wakes;
      while (!stop.stop_requested()) {
        const Clock::time_point due = Clock::now() + kStallTick;
        std::this_thread::sleep_until(due);
        const Clock::time_point now = Clock::now();
        wakes.push_back({now, std::max(0.0, Milliseconds(now - due).count())});
      }
      wakes_ = std::move(wakes);
    });
  }
  void Stop() {
    if (thread_.joinable()) {
      thread_.request_stop();
      thread_.join();
    }
  }
  const std::vector<Wake>& Wakes() const { return wakes_; }

  // The largest lateness of a wake-up due within [from, to].
  double LatestWithin(Clock::time_point from, Clock::time_point to) const {
    double latest = 0;
    for (const Wake& wake : wakes_) {
      const Clock::time_point due =
          wake.at - std::chrono::duration_cast<Clock::duration>(Milliseconds(wake.lateMs));
      if (due <= to && wake.at >= from) {
        latest = std::max(latest, wake.lateMs);
      }
    }
    return latest;
  }

 private:
  std::jthread thread_;
  std::vector<Wake> wakes_;
};

// Keys posted into an open cell editor from a thread of its own, one at a
// time: the next goes once the last one's text has been painted.
class KeyProbe : public QObject {
 public:
  explicit KeyProbe(QLineEdit& editor) : editor_(&editor) {
    editor.installEventFilter(this);
    connect(&editor, &QLineEdit::textEdited, this, [this] { TextChanged(); });
  }
  ~KeyProbe() override { Stop(); }
  KeyProbe(const KeyProbe&) = delete;
  KeyProbe& operator=(const KeyProbe&) = delete;

  void Start(std::uint32_t seed) {
    poster_ = std::jthread([this, seed](std::stop_token stop) { Post(stop, seed); });
  }
  void Stop() {
    if (poster_.joinable()) {
      poster_.request_stop();
      poster_.join();
    }
  }

  // Milliseconds from posting to painted, and to the text being in the
  // editor, of every key shown; how many were still to show at the end.
  std::vector<double> Painted() const {
    const std::lock_guard lock(mutex_);
    return painted_;
  }
  std::vector<double> InEditor() const {
    const std::lock_guard lock(mutex_);
    return inEditor_;
  }
  int Pending() const {
    const std::lock_guard lock(mutex_);
    return posted_ - shown_;
  }
  bool EditorOpen() const { return editor_ && editor_->isVisible(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == editor_ && event->type() == QEvent::Paint) {
      const Clock::time_point now = Clock::now();
      const std::lock_guard lock(mutex_);
      if (changed_) {
        changed_ = false;
        painted_.push_back(Milliseconds(now - postedAt_).count());
        shown_ = posted_;
        shownChanged_.notify_all();
      }
    }
    return false;
  }

 private:
  void TextChanged() {
    const Clock::time_point now = Clock::now();
    const std::lock_guard lock(mutex_);
    if (posted_ > shown_ && !changed_) {
      changed_ = true;
      inEditor_.push_back(Milliseconds(now - postedAt_).count());
    }
  }

  void Post(const std::stop_token& stop, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> gap(kKeyGapMinMs, kKeyGapMaxMs);
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
      // A pause at random; only a stop ends it early.
      shownChanged_.wait_for(lock, stop, std::chrono::milliseconds(gap(random)),
                             [] { return false; });
      if (stop.stop_requested()) {
        break;
      }
      const bool digit = posted_ % 2 == 0;
      const auto key = digit ? Qt::Key_1 : Qt::Key_Backspace;
      const QString text = digit ? QStringLiteral("1") : QString();
      ++posted_;
      changed_ = false;
      postedAt_ = Clock::now();
      QCoreApplication::postEvent(editor_,
                                  new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
      QCoreApplication::postEvent(editor_,
                                  new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
      shownChanged_.wait(lock, stop, [this] { return shown_ == posted_; });
    }
  }

  QPointer<QLineEdit> editor_;
  mutable std::mutex mutex_;
  std::condition_variable_any shownChanged_;
  int posted_ = 0;
  int shown_ = 0;
  bool changed_ = false;
  Clock::time_point postedAt_;
  std::vector<double> painted_;
  std::vector<double> inEditor_;
  std::jthread poster_;
};

struct Figures {
  std::string scenario;
  double stallP99 = 0;
  double stallMax = 0;
  // Lateness less the time spent waiting for a processor meanwhile.
  double ownP99 = 0;
  double ownMax = 0;
  std::vector<StallProbe::Stall> worst;  // the largest few stalls
  std::vector<double> worstControl;      // the control's lateness meanwhile
  double controlP99 = 0;
  double controlMax = 0;
  std::size_t ticks = 0;
  double keyP99 = 0;
  double keyMax = 0;
  double textP99 = 0;
  double textMax = 0;
  std::size_t keys = 0;
  int keysPending = 0;
  bool editorOpen = false;
  double windowCpu = 0;  // percent of one core, each
  double deviceCpu = 0;
  double simCpu = 0;
  double otherCpu = 0;
  double residentMb = 0;
  double peakMb = 0;
  std::size_t measRequests = 0;
  double seconds = 0;
};

class Bench {
 public:
  Bench(TForm1& window, zorit::sim::PtySlave& slave, std::set<int> simThreads)
      : window_(window), slave_(slave), simThreads_(std::move(simThreads)) {}

  bool Connect() {
    auto* box = window_.findChild<QComboBox*>(QStringLiteral("ComboBoxComPort"));
    if (box == nullptr || box->lineEdit() == nullptr) {
      std::fprintf(stderr, "no port box\n");
      return false;
    }
    QTest::keyClick(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
    QTest::keyClicks(box->lineEdit(), QString::fromStdString(slave_.PortPath()));
    if (!Click("SpeedButtonConnect")) {
      return false;
    }
    const auto* label = window_.findChild<QLabel*>(QStringLiteral("LabelConnStat"));
    if (label == nullptr || label->text() != QStringLiteral("Подключено")) {
      std::fprintf(stderr, "not connected: %s\n", label ? qPrintable(label->text()) : "no label");
      return false;
    }
    return true;
  }

  bool Click(const char* name) {
    auto* control = window_.findChild<QWidget*>(QString::fromUtf8(name));
    if (control == nullptr) {
      std::fprintf(stderr, "no control %s\n", name);
      return false;
    }
    QTest::mouseClick(control, Qt::LeftButton);
    if (!QTest::qWaitFor([this] { return window_.Device().Idle(); },
                         static_cast<int>(kDeviceWait.count()))) {
      std::fprintf(stderr, "%s: the device thread never came back\n", name);
      return false;
    }
    return true;
  }

  bool SetPolling(bool on) {
    auto* box = window_.findChild<QCheckBox*>(QStringLiteral("CheckBoxReadMeas"));
    if (box == nullptr) {
      std::fprintf(stderr, "no polling box\n");
      return false;
    }
    if (box->isChecked() != on) {
      QTest::mouseClick(box, Qt::LeftButton);
    }
    return box->isChecked() == on;
  }

  // Opens the editor of the first parameter row's value, as F2 does, and
  // empties it.
  QLineEdit* OpenEditor() {
    auto* grid =
        window_.findChild<zorit::ui::ValueListEditor*>(QStringLiteral("ValueListEditorParam"));
    if (grid == nullptr) {
      std::fprintf(stderr, "no parameter table\n");
      return nullptr;
    }
    grid->setCurrentCell(0, 1);
    QTest::keyClick(grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex()));
    if (editor == nullptr) {
      std::fprintf(stderr, "no editor opened\n");
      return nullptr;
    }
    editor->clear();
    return editor;
  }

  Figures Run(const char* scenario, std::chrono::seconds probing, std::uint32_t seed) {
    Figures figures;
    figures.scenario = scenario;
    figures.seconds = static_cast<double>(probing.count());

    // The window alone: processor time and memory.
    slave_.ClearRequests();
    const std::map<int, double> before = ThreadCpuSeconds();
    const Clock::time_point start = Clock::now();
    RunEventLoop(probing);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const std::map<int, double> after = ThreadCpuSeconds();
    for (const auto& [tid, seconds] : after) {
      const auto earlier = before.find(tid);
      const double used = seconds - (earlier == before.end() ? 0.0 : earlier->second);
      const double percent = 100.0 * used / wall;
      if (tid == getpid()) {
        figures.windowCpu += percent;
      } else if (simThreads_.contains(tid)) {
        figures.simCpu += percent;
      } else if (ThreadName(tid) == "device") {
        figures.deviceCpu += percent;
      } else {
        figures.otherCpu += percent;
      }
    }
    for (const auto& request : slave_.Requests()) {
      if (request.size() > 1 && request[1] == 0x04) {
        ++figures.measRequests;
      }
    }
    figures.residentMb = ResidentMb();

    // The probes.
    QLineEdit* editor = OpenEditor();
    if (editor == nullptr) {
      std::exit(1);
    }
    StallProbe stall;
    KeyProbe keys(*editor);
    Sleeper control;
    control.Start();
    stall.Start();
    keys.Start(seed);
    RunEventLoop(probing);
    keys.Stop();
    stall.Stop();
    control.Stop();
    std::vector<double> late;
    std::vector<double> own;
    for (const StallProbe::Stall& one : stall.Stalls()) {
      late.push_back(one.lateMs);
      own.push_back(std::max(0.0, one.lateMs - one.queuedMs));
    }
    figures.ticks = late.size();
    figures.stallP99 = Percentile(late, 0.99);
    figures.stallMax = Max(late);
    figures.ownP99 = Percentile(own, 0.99);
    figures.ownMax = Max(own);
    figures.worst = stall.Stalls();
    std::ranges::sort(figures.worst, std::ranges::greater{}, &StallProbe::Stall::lateMs);
    figures.worst.resize(std::min<std::size_t>(figures.worst.size(), kWorstShown));
    for (const StallProbe::Stall& one : figures.worst) {
      const auto late = std::chrono::duration_cast<Clock::duration>(Milliseconds(one.lateMs));
      figures.worstControl.push_back(control.LatestWithin(one.firedAt - late, one.firedAt));
    }
    std::vector<double> controlLate;
    for (const Sleeper::Wake& wake : control.Wakes()) {
      controlLate.push_back(wake.lateMs);
    }
    figures.controlP99 = Percentile(controlLate, 0.99);
    figures.controlMax = Max(controlLate);
    const std::vector<double> painted = keys.Painted();
    const std::vector<double> inEditor = keys.InEditor();
    figures.keys = painted.size();
    figures.keyP99 = Percentile(painted, 0.99);
    figures.keyMax = Max(painted);
    figures.textP99 = Percentile(inEditor, 0.99);
    figures.textMax = Max(inEditor);
    figures.keysPending = keys.Pending();
    figures.editorOpen = keys.EditorOpen();
    figures.peakMb = PeakResidentMb();
    return figures;
  }

 private:
  TForm1& window_;
  zorit::sim::PtySlave& slave_;
  std::set<int> simThreads_;
};

std::set<int> ThreadIds() {
  std::set<int> ids;
  for (const auto& [tid, seconds] : ThreadCpuSeconds()) {
    ids.insert(tid);
  }
  return ids;
}

void Print(const Figures& f, bool polling) {
  std::printf("\n%s (%.0f s each: window alone, then probed)\n", f.scenario.c_str(), f.seconds);
  std::printf(
      "  stall of the event loop: p99 %.1f ms, max %.1f ms over %zu firings%s\n", f.stallP99,
      f.stallMax, f.ticks,
      polling ? (f.stallP99 <= kStallTargetMs ? "  (target met)" : "  (TARGET MISSED)") : "");
  std::printf("  the same less the time waiting for a processor: p99 %.1f ms, max %.1f ms\n",
              f.ownP99, f.ownMax);
  for (std::size_t index = 0; index < f.worst.size(); ++index) {
    const StallProbe::Stall& one = f.worst[index];
    std::printf(
        "    a stall of %.1f ms: in its %.1f ms the window's thread ran %.1f ms, waited %.1f ms "
        "for "
        "a processor (%ld waits, %ld preemptions, %ld page-ins); the control %.1f ms late "
        "meanwhile\n",
        one.lateMs, one.lateMs + static_cast<double>(kStallTick.count()), one.ranMs, one.queuedMs,
        one.waits, one.preempted, one.majorFaults, f.worstControl[index]);
  }
  std::printf(
      "  the control, a bare thread sleeping 5 ms at a time: p99 %.1f ms, max %.1f ms late\n",
      f.controlP99, f.controlMax);
  std::printf("  typed character painted: p99 %.1f ms, max %.1f ms over %zu keys%s\n", f.keyP99,
              f.keyMax, f.keys, f.keyMax <= kKeyTargetMs ? "  (target met)" : "  (TARGET MISSED)");
  std::printf("  typed character in the editor: p99 %.1f ms, max %.1f ms\n", f.textP99, f.textMax);
  if (f.keysPending > 0 || !f.editorOpen) {
    std::printf("  %d key(s) still to show at the end; editor %s\n", f.keysPending,
                f.editorOpen ? "open" : "CLOSED");
  }
  std::printf(
      "  processor, %% of one core: window thread %.2f, device thread %.2f, simulated device "
      "%.2f, other %.2f; panel %.2f\n",
      f.windowCpu, f.deviceCpu, f.simCpu, f.otherCpu, f.windowCpu + f.deviceCpu + f.otherCpu);
  std::printf("  memory: resident %.1f MB, peak so far %.1f MB; measurement requests %zu\n",
              f.residentMb, f.peakMb, f.measRequests);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  const std::chrono::seconds probing{argc > 1 ? std::max(1, std::atoi(argv[1])) : 60};
  // The simulated device's threads, told apart from the panel's.
  const std::set<int> threadsBefore = ThreadIds();
  zorit::sim::PtySlave slave;
  std::set<int> simThreads;
  std::ranges::set_difference(ThreadIds(), threadsBefore,
                              std::inserter(simThreads, simThreads.begin()));

  QApplication application(argc, argv);
  // The port the window remembers goes to a folder of the bench's own.
  const QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));

  TForm1 window;
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) {
    std::fprintf(stderr, "the window was never shown\n");
    return 1;
  }
  // Without a window manager the window may never become active; the keys
  // are posted to the editor itself, so it need not be.
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window, 2000)) {
    std::printf("the window did not become active\n");
  }

  Bench bench(window, slave, simThreads);
  if (!bench.Connect()) {
    return 1;
  }
  const Figures off = bench.Run("polling off", probing, 1);
  Print(off, false);

  if (!bench.SetPolling(true)) {
    return 1;
  }
  RunEventLoop(std::chrono::seconds(2));
  const Figures on = bench.Run("polling on", probing, 2);
  Print(on, true);

  slave.SetFault(zorit::sim::Fault::Silent, 2);
  RunEventLoop(std::chrono::seconds(2));
  const Figures silent = bench.Run("polling on, channel 2 silent", probing, 3);
  Print(silent, true);

  bench.SetPolling(false);
  if (!QTest::qWaitFor([&window] { return window.Device().Idle(); },
                       static_cast<int>(kDeviceWait.count()))) {
    std::fprintf(stderr, "the device thread never came back\n");
  }
  window.close();
  return 0;
}
