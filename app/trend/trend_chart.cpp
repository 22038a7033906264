#include "app/trend/trend_chart.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygonF>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "app/support/decimal_separator.h"
#include "app/trend/trend_history.h"

namespace zorit::ui {
namespace {

using Clock = std::chrono::system_clock;
using Milliseconds = std::chrono::milliseconds;

const std::array<QColor, TrendChart::kChannels> kChannelColours = {QColor(0x1F, 0x5F, 0xBF),
                                                                   QColor(0xC8, 0x3C, 0x1E)};
const QColor kGridColour(0xE2, 0xE2, 0xE2);
const QColor kFrameColour(0x80, 0x80, 0x80);

// The following view fits each value axis to about this many round steps.
constexpr double kFittedSteps = 4.0;

// A new session's first polls are spread over at least this much time, so
// the first few do not stand on top of each other.
constexpr Milliseconds kLeastFollowedTime{10000};
// How far the mouse zooms: the least time shown, the most (twice the longest
// span), and what one notch of the wheel does.
constexpr Milliseconds kLeastZoomedTime{2000};
constexpr Milliseconds kMostZoomedTime{2 * 60 * 60 * 1000};
constexpr double kZoomPerNotch = 0.8;
constexpr int kWheelNotch = 120;  // QWheelEvent's angle of one notch

// Room around the plot, in pixels.
constexpr int kMargin = 6;
constexpr int kTickLength = 4;
constexpr int kGap = 4;
constexpr double kDotRadius = 2.5;

constexpr std::array<Milliseconds, 13> kTimeSteps = {
    Milliseconds(1000),   Milliseconds(2000),   Milliseconds(5000),   Milliseconds(10000),
    Milliseconds(15000),  Milliseconds(30000),  Milliseconds(60000),  Milliseconds(120000),
    Milliseconds(300000), Milliseconds(600000), Milliseconds(900000), Milliseconds(1800000),
    Milliseconds(3600000)};

// 1, 2 or 5 times a power of ten, the least not below value.
double RoundStep(double value) {
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (value <= factor * power * (1.0 + 1e-9)) {
      return factor * power;
    }
  }
  return 10.0 * power;
}

// The round step after step: 1 to 2, 2 to 5, 5 to 10.
double NextRoundStep(double step) {
  return RoundStep(step * 1.5);
}

std::int64_t MillisecondsOf(Clock::time_point time) {
  return std::chrono::duration_cast<Milliseconds>(time.time_since_epoch()).count();
}

Clock::time_point TimeBetween(Clock::time_point from, Clock::time_point to, double fraction) {
  return from + std::chrono::duration_cast<Clock::duration>((to - from) * fraction);
}

double FractionOf(Clock::time_point time, Clock::time_point from, Clock::time_point to) {
  const auto whole = std::chrono::duration<double>(to - from).count();
  return whole > 0.0 ? std::chrono::duration<double>(time - from).count() / whole : 0.0;
}

// Where a stretch's points are gathered: per pixel column, the lowest and the
// highest reading, kept in their order of time.
class ColumnReducer {
 public:
  explicit ColumnReducer(std::vector<TrendChart::Stretch>& stretches) : stretches_(stretches) {}

  void Add(std::int64_t column, const TrendChart::DrawnPoint& point) {
    if (column != column_) {
      FlushColumn();
      column_ = column;
    }
    if (!low_ || point.value < low_->value) {
      low_ = point;
    }
    if (!high_ || point.value > high_->value) {
      high_ = point;
    }
  }

  void EndStretch() {
    FlushColumn();
    if (!stretch_.empty()) {
      stretches_.push_back(std::move(stretch_));
      stretch_ = {};
    }
  }

 private:
  void FlushColumn() {
    if (low_ && high_ && low_->time > high_->time) {
      std::swap(low_, high_);
    }
    for (const auto& point : {low_, high_}) {
      if (point && (stretch_.empty() || stretch_.back().time != point->time)) {
        stretch_.push_back(*point);
      }
    }
    low_.reset();
    high_.reset();
  }

  std::vector<TrendChart::Stretch>& stretches_;
  TrendChart::Stretch stretch_;
  std::optional<TrendChart::DrawnPoint> low_;
  std::optional<TrendChart::DrawnPoint> high_;
  std::int64_t column_ = std::numeric_limits<std::int64_t>::min();
};

}  // namespace

QColor ChannelColour(int channel) {
  return kChannelColours[channel];
}

ValueTicks RoundTicks(double low, double high, int most) {
  if (!(high > low) || most < 2) {
    return {1.0, {low}};
  }
  double step = RoundStep((high - low) / most);
  const auto first = [&] { return std::ceil(low / step - 1e-9); };
  const auto last = [&] { return std::floor(high / step + 1e-9); };
  while (last() - first() + 1 > most) {
    step = NextRoundStep(step);
  }
  ValueTicks ticks{step, {}};
  for (double index = first(); index <= last(); index += 1.0) {
    ticks.values.push_back(index * step);
  }
  return ticks;
}

QString TickLabel(double value, double step) {
  return TickLabel(value, step, UserDecimalSeparator());
}

QString TickLabel(double value, double step, char decimalSeparator) {
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  // A tick a hair's breadth below zero reads as zero, not "-0,0".
  const double shown = std::abs(value) < step * 1e-6 ? 0.0 : value;
  QString text = QString::number(shown, 'f', decimals);
  text.replace(QLatin1Char('.'), QLatin1Char(decimalSeparator));
  return text;
}

Milliseconds TimeStep(Milliseconds shown, int most) {
  for (const Milliseconds step : kTimeSteps) {
    if (shown / step + 1 <= most) {
      return step;
    }
  }
  return kTimeSteps.back();
}

TrendChart::TrendChart(const TrendHistory& history, QWidget* parent)
    : QWidget(parent), history_(history) {
  setObjectName(QStringLiteral("TrendChart"));
  setMouseTracking(true);
  setMinimumSize(320, 200);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  for (int channel = 0; channel < kChannels; ++channel) {
    titles_[channel] = QStringLiteral("Канал %1").arg(channel + 1);
  }
  shown_ = FollowingRange();
}

void TrendChart::SetSpan(std::chrono::minutes span) {
  span_ = span;
  ResetView();
}

void TrendChart::SetLeastValueHeight(double height) {
  leastValueHeight_ = height;
  Refresh();
}

void TrendChart::SetAxisTitle(int channel, const QString& title) {
  titles_[channel] = title;
  update();
}

QString TrendChart::AxisTitle(int channel) const {
  return titles_[channel];
}

void TrendChart::Refresh() {
  if (!held_) {
    shown_ = FollowingRange();
  }
  update();
}

void TrendChart::ResetView() {
  held_ = false;
  drag_.reset();
  Refresh();
}

// --- What is shown: following the polls, or held by the mouse. ---

TrendChart::ShownRange TrendChart::FollowingRange() const {
  ShownRange shown;
  const Clock::time_point newest = NewestTime();
  shown.from = newest - span_;
  if (const auto oldest = OldestTimeFrom(shown.from)) {
    shown.from = *oldest;
  }
  shown.to = std::max(newest, shown.from + kLeastFollowedTime);
  for (int channel = 0; channel < kChannels; ++channel) {
    shown.values[channel] = FittingValues(channel, shown.from, shown.to);
  }
  return shown;
}

// The chart ends at the newest poll, so it stands still while nothing is
// polled.
Clock::time_point TrendChart::NewestTime() const {
  std::optional<Clock::time_point> newest;
  for (int channel = 0; channel < kChannels; ++channel) {
    const Ring<TrendPoint>& points = history_.Points(channel);
    if (!points.Empty()) {
      newest = std::max(newest.value_or(points.Newest().time), points.Newest().time);
    }
  }
  return newest.value_or(Clock::now());
}

// The first poll of either channel at or after time.
std::optional<Clock::time_point> TrendChart::OldestTimeFrom(Clock::time_point time) const {
  std::optional<Clock::time_point> oldest;
  for (int channel = 0; channel < kChannels; ++channel) {
    const Ring<TrendPoint>& points = history_.Points(channel);
    const std::size_t first = history_.FirstAtOrAfter(channel, time);
    if (first < points.Size()) {
      oldest = std::min(oldest.value_or(points[first].time), points[first].time);
    }
  }
  return oldest;
}

TrendChart::ValueRange TrendChart::FittingValues(int channel, Clock::time_point from,
                                                 Clock::time_point to) const {
  const Ring<TrendPoint>& points = history_.Points(channel);
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  for (std::size_t index = history_.FirstAtOrAfter(channel, from);
       index < points.Size() && points[index].time <= to; ++index) {
    if (const auto& value = points[index].value) {
      low = std::min(low, *value);
      high = std::max(high, *value);
    }
  }
  if (low > high) {
    low = 0.0;
    high = 1.0;
  }
  if (high - low < leastValueHeight_) {
    const double middle = (high + low) / 2.0;
    low = middle - leastValueHeight_ / 2.0;
    high = middle + leastValueHeight_ / 2.0;
  }
  // Whole round steps: the range moves only when the reading leaves it.
  const double step = RoundStep((high - low) / kFittedSteps);
  return {std::floor(low / step) * step, std::ceil(high / step) * step};
}

void TrendChart::HoldView(const ShownRange& shown) {
  held_ = true;
  shown_ = shown;
  update();
}

// Zooms about the point under the mouse, which stays where it is: the time
// axis, or with values the value axes.
void TrendChart::ZoomAt(QPointF fraction, double factor, bool values) {
  ShownRange shown = shown_;
  if (values) {
    for (ValueRange& range : shown.values) {
      const double height = range.high - range.low;
      const double anchor = range.low + fraction.y() * height;
      range.low = anchor - fraction.y() * height * factor;
      range.high = range.low + height * factor;
    }
  } else {
    const auto width = std::chrono::duration<double, std::milli>(shown.to - shown.from);
    const auto zoomed =
        std::clamp(std::chrono::duration_cast<Clock::duration>(width * factor),
                   Clock::duration(kLeastZoomedTime), Clock::duration(kMostZoomedTime));
    const Clock::time_point anchor = TimeBetween(shown.from, shown.to, fraction.x());
    shown.from = anchor - std::chrono::duration_cast<Clock::duration>(zoomed * fraction.x());
    shown.to = shown.from + zoomed;
  }
  HoldView(shown);
}

// Moves what was shown when the drag started by as much as the mouse moved,
// so the line follows the mouse.
void TrendChart::PanTo(QPointF position) {
  const QRectF plot = PlotArea();
  if (plot.isEmpty()) {
    return;
  }
  const double right = (position.x() - drag_->start.x()) / plot.width();
  const double down = (position.y() - drag_->start.y()) / plot.height();
  ShownRange shown = drag_->shown;
  const auto shift = std::chrono::duration_cast<Clock::duration>((shown.to - shown.from) * right);
  shown.from -= shift;
  shown.to -= shift;
  for (ValueRange& range : shown.values) {
    const double rise = (range.high - range.low) * down;
    range.low += rise;
    range.high += rise;
  }
  HoldView(shown);
}

// --- Geometry. ---

// Wide enough for the longest label of either value axis and never narrower
// than a usual reading, so the plot's edges seldom move as the labels change;
// both sides get this width, the plot staying centred.
int TrendChart::AxisWidth() const {
  const QFontMetrics metrics(font());
  int widest = metrics.horizontalAdvance(QStringLiteral("-000,00"));
  for (int channel = 0; channel < kChannels; ++channel) {
    for (const Tick& tick : ValueAxisTicks(channel)) {
      widest = std::max(widest, metrics.horizontalAdvance(tick.label));
    }
  }
  return widest;
}

int TrendChart::PlotTop() const {
  return kMargin + QFontMetrics(font()).height() / 2;
}

int TrendChart::PlotBottom() const {
  return height() - kMargin - QFontMetrics(font()).height() - kTickLength;
}

// As many value ticks as leave two lines of text between them.
int TrendChart::MostValueTicks() const {
  return std::max(2, (PlotBottom() - PlotTop()) / (2 * QFontMetrics(font()).height()));
}

QRectF TrendChart::PlotArea() const {
  const int side =
      kMargin + QFontMetrics(font()).height() + kGap + AxisWidth() + kGap + kTickLength;
  const QRectF plot(side, PlotTop(), width() - 2 * side, PlotBottom() - PlotTop());
  return plot.width() > 0 && plot.height() > 0 ? plot : QRectF();
}

QPointF TrendChart::PositionOf(Clock::time_point time, double value, int channel) const {
  return PositionIn(PlotArea(), time, value, channel);
}

// The plot is laid out once per paint: its labels' widths take measuring.
QPointF TrendChart::PositionIn(const QRectF& plot, Clock::time_point time, double value,
                               int channel) const {
  const ValueRange& range = shown_.values[channel];
  const double up = range.high > range.low ? (value - range.low) / (range.high - range.low) : 0.0;
  return {plot.left() + FractionOf(time, shown_.from, shown_.to) * plot.width(),
          plot.bottom() - up * plot.height()};
}

// Where a point of the widget lies in the plot: 0 to 1 from the left and
// from the bottom; nothing outside the plot.
std::optional<QPointF> TrendChart::PlotFraction(QPointF position) const {
  const QRectF plot = PlotArea();
  if (plot.isEmpty() || position.x() < plot.left() || position.x() > plot.right() ||
      position.y() < plot.top() || position.y() > plot.bottom()) {
    return std::nullopt;
  }
  return QPointF((position.x() - plot.left()) / plot.width(),
                 (plot.bottom() - position.y()) / plot.height());
}

std::optional<Clock::time_point> TrendChart::TimeAt(QPointF position) const {
  const auto fraction = PlotFraction(position);
  if (!fraction) {
    return std::nullopt;
  }
  return TimeBetween(shown_.from, shown_.to, fraction->x());
}

// --- What is drawn. ---

std::vector<TrendChart::Stretch> TrendChart::Stretches(int channel) const {
  return StretchesIn(PlotArea(), channel);
}

std::vector<TrendChart::Stretch> TrendChart::StretchesIn(const QRectF& plot, int channel) const {
  std::vector<Stretch> stretches;
  if (plot.isEmpty() || shown_.to <= shown_.from) {
    return stretches;
  }
  const Ring<TrendPoint>& points = history_.Points(channel);
  // One poll on either side of the time shown, so the line runs on to the
  // plot's edges.
  const std::size_t first = history_.FirstAtOrAfter(channel, shown_.from);
  const std::size_t last = history_.FirstAtOrAfter(channel, shown_.to + Clock::duration(1));
  const double columns = plot.width();
  ColumnReducer reducer(stretches);
  for (std::size_t index = first > 0 ? first - 1 : 0; index < std::min(last + 1, points.Size());
       ++index) {
    const TrendPoint& point = points[index];
    if (!point.value) {
      reducer.EndStretch();
      continue;
    }
    const auto column = static_cast<std::int64_t>(
        std::floor(FractionOf(point.time, shown_.from, shown_.to) * columns));
    reducer.Add(column, {point.time, *point.value});
  }
  reducer.EndStretch();
  return stretches;
}

std::vector<TrendChart::Tick> TrendChart::ValueAxisTicks(int channel) const {
  const ValueRange& range = shown_.values[channel];
  const ValueTicks ticks = RoundTicks(range.low, range.high, MostValueTicks());
  std::vector<Tick> result;
  for (const double value : ticks.values) {
    result.push_back({value, TickLabel(value, ticks.step)});
  }
  return result;
}

// Ticks at whole steps of the local clock, so a minute's tick falls on the
// minute the technician's watch shows.
std::vector<TrendChart::Tick> TrendChart::TimeTicks() const {
  return TimeTicksIn(PlotArea());
}

std::vector<TrendChart::Tick> TrendChart::TimeTicksIn(const QRectF& plot) const {
  const QFontMetrics metrics(font());
  const int labelWidth = metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 2 * kGap * 3;
  const int most = std::max(2, static_cast<int>(plot.width()) / std::max(1, labelWidth));
  const std::int64_t from = MillisecondsOf(shown_.from);
  const std::int64_t to = MillisecondsOf(shown_.to);
  const Milliseconds step = TimeStep(Milliseconds(to - from), most);
  const std::int64_t offset =
      static_cast<std::int64_t>(QDateTime::fromMSecsSinceEpoch(from).offsetFromUtc()) * 1000;
  const std::int64_t stepMs = step.count();
  const std::int64_t local = from + offset;
  std::int64_t tick = (local / stepMs + (local % stepMs > 0 ? 1 : 0)) * stepMs - offset;
  const QString format =
      step < std::chrono::minutes(1) ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
  std::vector<Tick> ticks;
  for (; tick <= to; tick += stepMs) {
    ticks.push_back(
        {static_cast<double>(tick), QDateTime::fromMSecsSinceEpoch(tick).toString(format)});
  }
  return ticks;
}

// --- Painting. ---

void TrendChart::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  const QRectF plot = PlotArea();
  if (plot.isEmpty()) {
    lastPaintSegments_ = 0;
    return;
  }
  DrawAxes(painter, plot);
  painter.save();
  painter.setClipRect(plot.adjusted(-1, -1, 1, 1));
  painter.setRenderHint(QPainter::Antialiasing);
  int segments = 0;
  for (int channel = 0; channel < kChannels; ++channel) {
    segments += DrawChannel(painter, plot, channel);
  }
  painter.restore();
  lastPaintSegments_ = segments;
}

void TrendChart::DrawAxes(QPainter& painter, const QRectF& plot) const {
  DrawTimeAxis(painter, plot);
  for (int channel = 0; channel < kChannels; ++channel) {
    DrawValueAxis(painter, plot, channel);
  }
  painter.setPen(kFrameColour);
  painter.drawRect(plot);
}

void TrendChart::DrawTimeAxis(QPainter& painter, const QRectF& plot) const {
  const QFontMetrics metrics(font());
  for (const Tick& tick : TimeTicksIn(plot)) {
    const Clock::time_point time{std::chrono::duration_cast<Clock::duration>(
        Milliseconds(static_cast<std::int64_t>(tick.position)))};
    const double x = plot.left() + FractionOf(time, shown_.from, shown_.to) * plot.width();
    painter.setPen(kGridColour);
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    painter.setPen(kFrameColour);
    painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + kTickLength));
    painter.setPen(palette().color(QPalette::WindowText));
    const double half = metrics.horizontalAdvance(tick.label) / 2.0;
    painter.drawText(QPointF(x - half, plot.bottom() + kTickLength + metrics.ascent()), tick.label);
  }
}

// Channel 1's axis on the left, channel 2's on the right, each in its
// channel's colour with its title turned along it.
void TrendChart::DrawValueAxis(QPainter& painter, const QRectF& plot, int channel) const {
  const QFontMetrics metrics(font());
  const bool left = channel == 0;
  const double edge = left ? plot.left() : plot.right();
  const double outward = left ? -1.0 : 1.0;
  const ValueRange& range = shown_.values[channel];
  for (const Tick& tick : ValueAxisTicks(channel)) {
    const double y =
        plot.bottom() - (tick.position - range.low) / (range.high - range.low) * plot.height();
    if (left) {
      painter.setPen(kGridColour);
      painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    painter.setPen(ChannelColour(channel));
    painter.drawLine(QPointF(edge, y), QPointF(edge + outward * kTickLength, y));
    const double width = metrics.horizontalAdvance(tick.label);
    const double x = left ? edge - kTickLength - kGap - width : edge + kTickLength + kGap;
    painter.drawText(QPointF(x, y + metrics.ascent() / 2.0 - 1.0), tick.label);
  }
  painter.save();
  painter.setPen(ChannelColour(channel));
  const double titleX = left ? kMargin + metrics.ascent() : width() - kMargin - metrics.descent();
  painter.translate(titleX, plot.center().y());
  painter.rotate(left ? -90.0 : 90.0);
  const QString title =
      metrics.elidedText(titles_[channel], Qt::ElideRight, static_cast<int>(plot.height()));
  painter.drawText(QPointF(-metrics.horizontalAdvance(title) / 2.0, 0.0), title);
  painter.restore();
}

// Returns how many lines and dots it drew.
int TrendChart::DrawChannel(QPainter& painter, const QRectF& plot, int channel) const {
  // A cosmetic pen one pixel wide is drawn line by line; a wider one is
  // first turned into an outline of the whole polyline, which with a zigzag
  // per pixel column costs hundreds of milliseconds.
  QPen pen(ChannelColour(channel), 1.0);
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.setBrush(ChannelColour(channel));
  int segments = 0;
  for (const Stretch& stretch : StretchesIn(plot, channel)) {
    if (stretch.size() == 1) {
      painter.drawEllipse(PositionIn(plot, stretch.front().time, stretch.front().value, channel),
                          kDotRadius, kDotRadius);
      ++segments;
      continue;
    }
    QPolygonF line;
    line.reserve(static_cast<qsizetype>(stretch.size()));
    for (const DrawnPoint& point : stretch) {
      line.append(PositionIn(plot, point.time, point.value, channel));
    }
    painter.drawPolyline(line);
    segments += static_cast<int>(stretch.size()) - 1;
  }
  painter.setBrush(Qt::NoBrush);
  return segments;
}

QImage TrendChart::Image(const QString& caption) {
  const QFontMetrics metrics(font());
  const int band = metrics.height() + 2 * kGap;
  QImage image(width(), height() + band, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setFont(font());
    painter.setPen(Qt::black);
    painter.drawText(QRect(kMargin, 0, width() - 2 * kMargin, band),
                     Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(caption, Qt::ElideRight, width() - 2 * kMargin));
    render(&painter, QPoint(0, band), QRegion(), QWidget::DrawChildren);
  }
  // The caption also as the PNG's description, whole however narrow the
  // chart.
  image.setText(QStringLiteral("Description"), caption);
  return image;
}

// --- The mouse. ---

void TrendChart::wheelEvent(QWheelEvent* event) {
  const auto fraction = PlotFraction(event->position());
  const int notches = event->angleDelta().y();
  if (fraction && notches != 0) {
    ZoomAt(*fraction, std::pow(kZoomPerNotch, static_cast<double>(notches) / kWheelNotch),
           event->modifiers().testFlag(Qt::ControlModifier));
  }
  event->accept();
}

void TrendChart::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && PlotFraction(event->position())) {
    drag_ = Drag{event->position(), shown_};
  }
  event->accept();
}

void TrendChart::mouseMoveEvent(QMouseEvent* event) {
  if (drag_) {
    PanTo(event->position());
  }
  if (const auto time = TimeAt(event->position())) {
    emit Pointed(*time);
  } else {
    emit PointerLeft();
  }
  event->accept();
}

void TrendChart::mouseReleaseEvent(QMouseEvent* event) {
  drag_.reset();
  event->accept();
}

void TrendChart::mouseDoubleClickEvent(QMouseEvent* event) {
  ResetView();
  event->accept();
}

void TrendChart::leaveEvent(QEvent* event) {
  emit PointerLeft();
  QWidget::leaveEvent(event);
}

}  // namespace zorit::ui
