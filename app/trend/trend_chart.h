#pragma once
// The trend's chart, drawn with QPainter: both channels' readings against
// time, channel 1 on the left value axis and channel 2 on the right, a
// failed poll leaving a gap. It follows the newest polls until the mouse
// moves the view (wheel: time about the mouse; Ctrl+wheel: values; left
// drag: pan), and then holds still until ResetView() or a double click.
// However long the history, a paint draws at most the lowest and the highest
// reading of each pixel column, so its cost follows the plot's width.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <array>
#include <chrono>
#include <optional>
#include <vector>

namespace zorit::ui {

class TrendHistory;

// Each channel's colour, shared by its line, its axis and its steadiness line.
QColor ChannelColour(int channel);

// Tick values inside [low, high] at a step of 1, 2 or 5 times a power of ten,
// the least such step giving no more than `most` ticks.
struct ValueTicks {
  double step = 1.0;
  std::vector<double> values;
};
ValueTicks RoundTicks(double low, double high, int most);
// A tick value with as many decimals as its step needs and the decimal
// separator of the user's settings.
QString TickLabel(double value, double step);
QString TickLabel(double value, double step, char decimalSeparator);
// The least step of the time axis (1 s, 2 s, 5 s ... 30 min, 1 h) giving no
// more than `most` ticks over `shown`; an hour when none does.
std::chrono::milliseconds TimeStep(std::chrono::milliseconds shown, int most);

class TrendChart : public QWidget {
  Q_OBJECT
 public:
  using Clock = std::chrono::system_clock;
  static constexpr int kChannels = 2;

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
  struct DrawnPoint {
    Clock::time_point time;
    double value = 0.0;
  };
  // Consecutive good polls, joined by a line; a lone point is drawn as a dot.
  using Stretch = std::vector<DrawnPoint>;
  struct Tick {
    double position = 0.0;  // the value, or for time milliseconds since the epoch
    QString label;
  };

  explicit TrendChart(const TrendHistory& history, QWidget* parent = nullptr);

  // How far back following shows from the newest poll.
  void SetSpan(std::chrono::minutes span);
  // A flat reading still gets a value axis this high.
  void SetLeastValueHeight(double height);
  void SetAxisTitle(int channel, const QString& title);
  QString AxisTitle(int channel) const;

  // Takes in the polls added since: a following view moves on to the newest.
  void Refresh();
  // Back to following the newest polls.
  void ResetView();
  bool Held() const { return held_; }

  const ShownRange& Shown() const { return shown_; }
  // The plot inside the axes, in the widget's coordinates.
  QRectF PlotArea() const;
  QPointF PositionOf(Clock::time_point time, double value, int channel) const;
  // The time at a point of the widget; nothing outside the plot.
  std::optional<Clock::time_point> TimeAt(QPointF position) const;

  // What a paint of the present view draws of a channel, oldest first.
  std::vector<Stretch> Stretches(int channel) const;
  std::vector<Tick> TimeTicks() const;
  std::vector<Tick> ValueAxisTicks(int channel) const;
  // Lines and dots the last paint drew, both channels together.
  int LastPaintSegments() const { return lastPaintSegments_; }

  // The chart as an image with a caption line above it.
  QImage Image(const QString& caption);

 signals:
  // The mouse is over the plot at this time.
  void Pointed(std::chrono::system_clock::time_point time);
  void PointerLeft();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct Drag {
    QPointF start;
    ShownRange shown;
  };

  ShownRange FollowingRange() const;
  ValueRange FittingValues(int channel, Clock::time_point from, Clock::time_point to) const;
  Clock::time_point NewestTime() const;
  std::optional<Clock::time_point> OldestTimeFrom(Clock::time_point time) const;

  std::optional<QPointF> PlotFraction(QPointF position) const;
  void HoldView(const ShownRange& shown);
  void ZoomAt(QPointF fraction, double factor, bool values);
  void PanTo(QPointF position);

  int PlotTop() const;
  int PlotBottom() const;
  int MostValueTicks() const;
  int AxisWidth() const;
  void DrawAxes(QPainter& painter, const QRectF& plot) const;
  void DrawValueAxis(QPainter& painter, const QRectF& plot, int channel) const;
  void DrawTimeAxis(QPainter& painter, const QRectF& plot) const;
  int DrawChannel(QPainter& painter, const QRectF& plot, int channel) const;
  // The same as the public queries for a plot already laid out.
  std::vector<Stretch> StretchesIn(const QRectF& plot, int channel) const;
  std::vector<Tick> TimeTicksIn(const QRectF& plot) const;
  QPointF PositionIn(const QRectF& plot, Clock::time_point time, double value, int channel) const;

  const TrendHistory& history_;
  std::chrono::minutes span_{10};
  double leastValueHeight_ = 0.4;
  std::array<QString, kChannels> titles_;
  ShownRange shown_;
  bool held_ = false;  // zoomed or dragged: the view no longer follows the polls
  std::optional<Drag> drag_;
  int lastPaintSegments_ = 0;
};

}  // namespace zorit::ui
