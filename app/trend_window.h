#pragma once
// "Тренд": both channels' concentration against time, drawn from the polls
// the panel makes anyway, each channel on its own axis, with a line per
// channel telling whether the reading has settled. The mouse zooms (wheel:
// time; Ctrl+wheel: values) and drags the view, which then holds still while
// polls come in until it is reset (double click, "Сбросить масштаб" or
// Ctrl+0); the line under the chart gives both channels' values at the time
// under the mouse; "Сохранить изображение…" saves the chart as PNG.
// A build without Qt Charts (ZORIT_WITH_CHARTS 0) says why there is no chart
// and shows each channel's latest reading instead, with nothing of the mouse
// or the image, which need the chart.

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "device/steadiness.h"

class QChart;
class QChartView;
class QComboBox;
class QDateTimeAxis;
class QDoubleSpinBox;
class QLabel;

class QLineSeries;
class QSpinBox;
class QTimer;
class QVBoxLayout;
class QValueAxis;

namespace zorit::ui {

class TrendHistory;
struct FileRequest;

class TrendWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kChannels = 2;

  // Asks for the file to save into; an empty path means cancelled.
  using ChooseFileToWrite = std::function<QString(QWidget* parent, const FileRequest& request)>;

  TrendWindow(const TrendHistory& history, ChooseFileToWrite chooseFile, QWidget* parent = nullptr);
  ~TrendWindow() override;

  // The history gained a point of channel (0 or 1).
  void PointAdded(int channel);
  // The channel's device name as read from its parameters; empty until then.
  void SetDeviceName(int channel, const QString& name);

  std::chrono::minutes Span() const;
  SteadinessRule Rule() const;

#if ZORIT_WITH_CHARTS
  // Back to following the newest polls over the chosen span.
  void ResetView();
  // The chart as a PNG file the technician chooses.
  void SaveImage();
#endif

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
#if ZORIT_WITH_CHARTS
  bool eventFilter(QObject* watched, QEvent* event) override;
#endif

 private:
  using Clock = std::chrono::system_clock;

  struct ValueRange {
    double low = 0.0;
    double high = 1.0;
  };
  // What the chart shows: a stretch of time and each channel's values.
  struct ShownRange {
    Clock::time_point from;
    Clock::time_point to;
    std::array<ValueRange, kChannels> values;
  };
  // Where a drag started: the mouse and what was shown then.
  struct Drag {
    QPointF start;
    ShownRange shown;
  };
  struct ChannelLine {
    QValueAxis* axis = nullptr;
    QLabel* steadiness = nullptr;
    QLabel* latest = nullptr;  // without the chart only
    // One series per stretch of good polls: a failed poll ends a stretch.
    std::vector<QLineSeries*> stretches;
    QString deviceName;
  };

  // Draws the span anew from the history. Polls only ask for it, and the
  // requests of both channels' exchanges of a poll are served at once.
  void Redraw();
  void UpdateSteadiness(int channel);
  QString ChannelTitle(int channel) const;

#if ZORIT_WITH_CHARTS
  void AddChart(QVBoxLayout& layout);
  void DrawChart();
  // What follows the newest polls shows: the span back from the newest
  // poll, or from the first poll when the history is shorter, with value
  // axes that hold every reading in it.
  ShownRange FollowingRange() const;
  ValueRange FittingValues(int channel, Clock::time_point from, Clock::time_point to) const;
  Clock::time_point NewestTime() const;
  std::optional<Clock::time_point> OldestTimeFrom(Clock::time_point time) const;

  // The mouse on the chart.
  void HoldView(const ShownRange& shown);
  void ZoomAt(QPointF fraction, double factor, bool values);
  void PanTo(QPointF position);
  void ShowValuesAt(QPointF fraction);
  QString ValueAt(int channel, Clock::time_point time) const;

  // The chart itself: everything that speaks to Qt Charts.
  QChartView* BuildChart();
  void UpdateAxisTitle(int channel);
  void DrawRange(const ShownRange& shown,
                 const std::array<std::vector<QList<QPointF>>, kChannels>& stretches);
  void KeepStretches(int channel, std::size_t count);
  QLineSeries* NewStretch(int channel);
  // Where a point of the view's viewport lies in the plot: 0 to 1 from the
  // left and from the bottom; nothing outside the plot.
  std::optional<QPointF> PlotFraction(QPointF viewportPosition) const;
  QSizeF PlotSize() const;
#else
  // In place of the chart: why it is missing, and each channel's latest
  // reading.
  void AddLatestReadings(QVBoxLayout& layout);
  void UpdateLatest(int channel);
#endif

  const TrendHistory& history_;
  ChooseFileToWrite chooseFile_;
  QChart* chart_ = nullptr;
  QChartView* view_ = nullptr;
  QDateTimeAxis* timeAxis_ = nullptr;
  QComboBox* span_;
  QDoubleSpinBox* band_;
  QSpinBox* steadyTime_;
  std::array<ChannelLine, kChannels> lines_;
  QLabel* cursor_ = nullptr;
  QTimer* redraw_;
  ShownRange shown_;
  bool held_ = false;  // zoomed or dragged: the view no longer follows the polls
  std::optional<Drag> drag_;
};

}  // namespace zorit::ui
