// What the windows beyond the main window cost the user-interface thread:
// adding one poll (two channels' exchanges) to the trend and the exchange log
// with their windows closed and open, the CPU the open trend takes while it
// shows an hour of polls and gains one a second, a full repaint of the trend
// with two hours of polls in view, and the panel's memory then.
// Runs the real window on Qt's offscreen platform, which paints into memory
// as the X11 platform does. Budgets: 0.2 ms per poll, 2 % of one core,
// 4 ms per repaint (median), 60 MB. Run by hand: build/bench/extras_bench [seconds of live polling]

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/device_results.h"
#include "app/exchange_log/exchange_log_window.h"
#include "app/main_window/Unit1.h"
#include "app/main_window/extra_windows.h"
#include "app/trend/trend_chart.h"
#include "app/trend/trend_window.h"
#include "device/meas_block.h"
#include "device/register_map.h"
#include "link/exchange_record.h"
#include "link/modbus_rtu.h"

namespace {

using SystemClock = std::chrono::system_clock;
constexpr double kPollBudgetMs = 0.2;
constexpr double kCpuBudgetPercent = 2.0;
constexpr double kMemoryBudgetMb = 60.0;
constexpr int kHourOfPolls = 3600;
// Enough more polls that the log is full and drops its oldest rows.
constexpr int kMorePolls = 2000;
constexpr int kTimedPolls = 500;
constexpr double kRepaintBudgetMs = 4.0;

// A good measurement exchange of a channel, its reading given.
zorit::ExchangeRecord MeasurementRecord(std::uint16_t base, float concentration,
                                        SystemClock::time_point started) {
  zorit::MeasBlock block;
  block.Concentration = concentration;
  block.Temperature = 21.7F;
  block.AdcCounts = 812;
  const zorit::MeasImage image = zorit::EncodeMeasBlock(block);
  zorit::ExchangeRecord record;
  record.started = started;
  record.duration = std::chrono::microseconds(301'200);
  record.request = {0x01, 0x04, 0x00, static_cast<std::uint8_t>(base), 0x00, 0x0E, 0x71, 0xCE};
  record.reply = {0x01, 0x04, 0x1C};
  record.reply.insert(record.reply.end(), image.begin(), image.end());
  record.reply.push_back(0x00);
  record.reply.push_back(0x00);
  return record;
}

// One poll as the device thread reports it: both channels' measurement
// reads, each with its exchange.
void AddPoll(zorit::ui::DeviceResults& results, SystemClock::time_point time, int index) {
  const float wobble = static_cast<float>(index % 17) * 0.01F;
  for (const std::uint16_t base : zorit::ChannelBase) {
    const zorit::ExchangeRecord record =
        MeasurementRecord(base, (base == 0 ? 1.2F : 20.9F) + wobble, time);
    const int channel = base == zorit::ChannelBase[0] ? 1 : 2;
    zorit::ui::DeviceJobResult result;
    result.job = zorit::ui::DeviceJob::ReadMeas(channel);
    // The generation of every job while nothing was ever cancelled.
    result.job.generation = 1;
    result.outcome.exchanges.push_back({{zorit::ExchangeKind::Measurement, channel}, record});
    zorit::MeasImage image{};
    std::copy_n(record.reply.begin() + zorit::kReadReplyHeaderBytes, image.size(), image.begin());
    result.meas = image;
    results.Take(result);
  }
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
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
  return static_cast<double>(usage.ru_maxrss) / 1e3;
}

// Mean milliseconds of the UI thread per poll added, painting excluded.
double MsPerPoll(zorit::ui::DeviceResults& results, SystemClock::time_point& time, int& index) {
  QElapsedTimer timer;
  qint64 spent = 0;
  for (int poll = 0; poll < kTimedPolls; ++poll) {
    time += std::chrono::seconds(1);
    timer.start();
    AddPoll(results, time, ++index);
    spent += timer.nsecsElapsed();
    // Paints and layouts that the poll scheduled, outside the measurement.
    QCoreApplication::processEvents();
  }
  return static_cast<double>(spent) / 1e6 / kTimedPolls;
}

const char* Verdict(bool within) {
  return within ? "within budget" : "OVER BUDGET";
}

// Wheel notches back over the right edge of the plot until it shows the
// most time it can.
void ZoomOutToTwoHours(QWidget& trend) {
  auto* chart = trend.findChild<zorit::ui::TrendChart*>(QStringLiteral("TrendChart"));
  const QPointF edge(chart->PlotArea().right(), chart->PlotArea().center().y());
  for (int notch = 0; notch < 10; ++notch) {
    QWheelEvent wheel(edge, chart->mapToGlobal(edge), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart, &wheel);
  }
}

// Milliseconds of each of so many synchronous paints of the whole window,
// least first.
std::vector<double> RepaintTimes(QWidget& window, int frames) {
  std::vector<double> times;
  QElapsedTimer timer;
  for (int frame = 0; frame < frames; ++frame) {
    timer.start();
    window.repaint();
    times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // The windows' places go to a folder of the bench's own, not the user's.
  const QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  QApplication application(argc, argv);
  const int liveSeconds = argc > 1 ? std::atoi(argv[1]) : 60;

  TForm1 window;
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) {
    return 1;
  }
  auto* extras = window.findChild<zorit::ui::ExtraWindows*>();
  auto* results = window.findChild<zorit::ui::DeviceResults*>();

  // An hour of polls ending now, a little more than the log keeps.
  int index = 0;
  SystemClock::time_point time =
      SystemClock::now() - std::chrono::seconds(kHourOfPolls + kMorePolls);
  for (; index < kHourOfPolls + kMorePolls; ++index) {
    time += std::chrono::seconds(1);
    AddPoll(*results, time, index);
  }
  std::printf("log rows kept: %d (of %d exchanges)\n", extras->Log().rowCount(),
              2 * (kHourOfPolls + kMorePolls));

  const double closed = MsPerPoll(*results, time, index);
  std::printf("adding a poll, windows closed:                 %.4f ms  %s\n", closed,
              Verdict(closed < kPollBudgetMs));

  extras->ShowExchangeLog();
  if (!QTest::qWaitForWindowExposed(extras->LogWindow())) {
    return 1;
  }
  const double logOpen = MsPerPoll(*results, time, index);
  std::printf("adding a poll, log open (10,000 rows):         %.4f ms  %s\n", logOpen,
              Verdict(logOpen < kPollBudgetMs));
  extras->LogWindow()->hide();

  extras->ShowTrend();
  if (!QTest::qWaitForWindowExposed(extras->Trend())) {
    return 1;
  }
  extras->Trend()->findChild<QComboBox*>(QStringLiteral("ComboBoxTrendSpan"))->setCurrentIndex(2);
  QCoreApplication::processEvents();
  const double trendOpen = MsPerPoll(*results, time, index);
  std::printf("adding a poll, trend open (60 min):            %.4f ms  %s\n", trendOpen,
              Verdict(trendOpen < kPollBudgetMs));

  // A redraw of the hour, as a poll brings shortly after it: the band's
  // change redraws at once.
  auto* band = extras->Trend()->findChild<QDoubleSpinBox*>(QStringLiteral("SpinBoxSteadyBand"));
  QElapsedTimer redrawTimer;
  qint64 redrawSpent = 0;
  constexpr int kRedraws = 50;
  for (int redraw = 0; redraw < kRedraws; ++redraw) {
    redrawTimer.start();
    band->setValue(redraw % 2 == 0 ? 0.11 : 0.1);
    redrawSpent += redrawTimer.nsecsElapsed();
    QCoreApplication::processEvents();
  }
  std::printf("one redraw of the 60-minute trend:             %.4f ms (painting excluded)\n",
              static_cast<double>(redrawSpent) / 1e6 / kRedraws);

  // The whole trend window painted with two hours of polls on both channels
  // in view: the chart zoomed out to the most it shows, ending at the newest
  // poll.
  for (; index < 2 * kHourOfPolls + kTimedPolls; ++index) {
    time += std::chrono::seconds(1);
    AddPoll(*results, time, index);
  }
  ZoomOutToTwoHours(*extras->Trend());
  const std::vector<double> frames = RepaintTimes(*extras->Trend(), 200);
  std::printf(
      "full repaint of the trend, 2 h of polls:       min %.2f, median %.2f, max %.2f ms  %s\n",
      frames.front(), frames[frames.size() / 2], frames.back(),
      Verdict(frames[frames.size() / 2] < kRepaintBudgetMs));
  extras->ShowExchangeLog();

  // Live: one poll a second for the time given, as polling does, with both
  // windows open and the trend showing an hour.
  time = SystemClock::now();
  QTimer poller;
  poller.setInterval(1000);
  QObject::connect(&poller, &QTimer::timeout,
                   [&] { AddPoll(*results, SystemClock::now(), ++index); });
  const double cpuBefore = CpuSeconds();
  QElapsedTimer wall;
  wall.start();
  poller.start();
  QTimer::singleShot(liveSeconds * 1000, &application, &QCoreApplication::quit);
  QApplication::exec();
  const double cpuPercent = 100.0 * (CpuSeconds() - cpuBefore) / (wall.elapsed() / 1000.0);
  std::printf("CPU over %d s of live polling, both open:     %.2f %% of one core  %s\n",
              liveSeconds, cpuPercent, Verdict(cpuPercent < kCpuBudgetPercent));

  const double resident = ResidentMb();
  std::printf("memory: resident %.1f MB, peak %.1f MB  %s\n", resident, PeakResidentMb(),
              Verdict(PeakResidentMb() < kMemoryBudgetMb));
  return 0;
}
