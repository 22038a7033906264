/*
 * Draws one bump record as a chart with Qt's painter. RangesOf first picks the axes so that the
 * baseline band, the gas level, the reach line, any alarm threshold and the finite readings fit
 * in. Plot then holds those ranges with the pixel rectangle and turns seconds and values into
 * points for the drawing helpers. PaintBumpCurve is the entry point and lays the parts down from
 * back to front, so the readings end up on top. Nothing is kept between calls.
 */
#include "app/bump_test/bump_curve_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/trend/trend_chart.h"

namespace zorit::ui {
namespace {

constexpr int kMostValueTicks = 6;
constexpr int kMostTimeTicks = 8;
// Room beyond the lowest and highest value drawn, as a share of the range.
constexpr double kValuePadding = 0.08;

// Plot divides by both spans, so seconds and high minus low must stay above zero; RangesOf sees to
// that.
struct Ranges {
  double seconds = 1.0;  // the time axis runs from 0 to this
  double low = 0.0;
  double high = 1.0;
};

// The share counts from the baseline, not from zero, so it also works for a gas below the reading:
// baseline 20, gas 10 and share 0.9 give 20 + 0.9 * (10 - 20) = 11.
double ReachLine(const BumpRecord& r) {
  return r.baseline + r.reachShare * (r.gasConcentration - r.baseline);
}

// Long enough for the time limit and the whole curve, so the limit's line is
// in sight while the gas is on and the recovery after it.
Ranges RangesOf(const BumpRecord& r) {
  Ranges ranges;
  ranges.seconds = static_cast<double>(r.timeLimitMs) / 1000.0;
  if (!r.curve.empty()) {
    ranges.seconds = std::max(ranges.seconds, static_cast<double>(r.curve.back().ms) / 1000.0);
  }
  // At least one second, so a zero limit with an empty curve does not make Plot::X divide by zero.
  ranges.seconds = std::max(ranges.seconds, 1.0);
  // The gas may lie above or below the baseline, so each level is weighed for both ends of the
  // range.
  double low = std::min({r.baseline - r.baselineBand, r.gasConcentration, ReachLine(r)});
  double high = std::max({r.baseline + r.baselineBand, r.gasConcentration, ReachLine(r)});
  if (r.alarmThreshold) {
    low = std::min(low, *r.alarmThreshold);
    high = std::max(high, *r.alarmThreshold);
  }
  for (const BumpCurvePoint& p : r.curve) {
    if (p.value && std::isfinite(*p.value)) {
      low = std::min(low, *p.value);
      high = std::max(high, *p.value);
    }
  }
  // With a zero band and the gas equal to the baseline both ends meet, and Plot::Y would divide by
  // zero; one unit of height is made up instead.
  if (!(high > low)) high = low + 1.0;
  // Levels from 0 to 50 get 4 on either side, so the axis runs from -4 to 54 and no line lies on
  // the frame.
  const double padding = (high - low) * kValuePadding;
  ranges.low = low - padding;
  ranges.high = high + padding;
  return ranges;
}

class Plot {
 public:
  Plot(const QRectF& rect, const Ranges& ranges) : rect_(rect), ranges_(ranges) {}

  double X(double seconds) const {
    return rect_.left() + seconds / ranges_.seconds * rect_.width();
  }
  double Y(double value) const {
    // Pixels grow downwards, so the value's share of the range is taken off the bottom edge. On an
    // axis from -4 to 54, 25 gives 29 / 58 and lands halfway up.
    return rect_.bottom() - (value - ranges_.low) / (ranges_.high - ranges_.low) * rect_.height();
  }
  const QRectF& Rect() const { return rect_; }
  const Ranges& Range() const { return ranges_; }

 private:
  QRectF rect_;
  Ranges ranges_;
};

// Works in two passes: the pale grid first, then the black frame and labels, so that the frame
// covers the ends of the grid lines.
void DrawAxes(QPainter& painter, const Plot& plot, char separator) {
  const QFontMetricsF metrics(painter.font());
  const QRectF& rect = plot.Rect();
  painter.setPen(QColor(0xE0, 0xE0, 0xE0));
  const ValueTicks values = RoundTicks(plot.Range().low, plot.Range().high, kMostValueTicks);
  for (const double value : values.values) {
    painter.drawLine(QPointF(rect.left(), plot.Y(value)), QPointF(rect.right(), plot.Y(value)));
  }
  const double step =
      static_cast<double>(TimeStep(std::chrono::milliseconds(
                                       static_cast<std::int64_t>(plot.Range().seconds * 1000)),
                                   kMostTimeTicks)
                              .count()) /
      1000.0;
  // The small allowance keeps the last line when the added steps round to a hair past the end. The
  // label loop below uses the same bound so that lines and labels match.
  for (double t = 0.0; t <= plot.Range().seconds + 1e-9; t += step) {
    painter.drawLine(QPointF(plot.X(t), rect.top()), QPointF(plot.X(t), rect.bottom()));
  }
  painter.setPen(Qt::black);
  painter.drawRect(rect);
  for (const double value : values.values) {
    const QString label = TickLabel(value, values.step, separator);
    painter.drawText(
        QRectF(0, plot.Y(value) - metrics.height() / 2, rect.left() - 4, metrics.height()),
        Qt::AlignRight | Qt::AlignVCenter, label);
  }
  for (double t = 0.0; t <= plot.Range().seconds + 1e-9; t += step) {
    painter.drawText(QRectF(plot.X(t) - 30, rect.bottom() + 2, 60, metrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop, QString::number(t, 'f', 0));
  }
  // The unit of the time axis in the margin left of its 0.
  painter.drawText(QRectF(0, rect.bottom() + 2, rect.left() - 12, metrics.height()),
                   Qt::AlignRight | Qt::AlignTop, QStringLiteral("с"));
}

// A level across the plot, named at its right end.
void DrawLevel(QPainter& painter, const Plot& plot, double value, const QPen& pen,
               const QString& name) {
  painter.setPen(pen);
  const double y = plot.Y(value);
  painter.drawLine(QPointF(plot.Rect().left(), y), QPointF(plot.Rect().right(), y));
  painter.drawText(QRectF(plot.Rect().left() + 4, y - 16, plot.Rect().width() - 8, 15),
                   Qt::AlignRight | Qt::AlignBottom, name);
}

// A moment down the plot, named at its top.
void DrawMoment(QPainter& painter, const Plot& plot, double seconds, const QPen& pen,
                const QString& name) {
  painter.setPen(pen);
  const double x = plot.X(seconds);
  painter.drawLine(QPointF(x, plot.Rect().top()), QPointF(x, plot.Rect().bottom()));
  painter.drawText(QRectF(x + 3, plot.Rect().top() + 2, 120, 15), Qt::AlignLeft | Qt::AlignTop,
                   name);
}

// Builds the line first and the dots after it. A reading between two failed polls has no neighbour
// to join, so its dot is all that shows it.
void DrawCurve(QPainter& painter, const Plot& plot, const BumpRecord& r) {
  QPainterPath path;
  bool drawing = false;
  for (const BumpCurvePoint& p : r.curve) {
    if (!p.value || !std::isfinite(*p.value)) {
      drawing = false;  // a failed poll is a gap
      continue;
    }
    const QPointF point(plot.X(static_cast<double>(p.ms) / 1000.0), plot.Y(*p.value));
    if (drawing) {
      path.lineTo(point);
    } else {
      path.moveTo(point);
      drawing = true;
    }
  }
  painter.setPen(QPen(BumpCurveColour(), 2.0));
  // drawPath fills with the current brush, which would colour the area under the curve; the brush
  // is set for the dots afterwards.
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  painter.setBrush(BumpCurveColour());
  for (const BumpCurvePoint& p : r.curve) {
    if (p.value && std::isfinite(*p.value)) {
      painter.drawEllipse(QPointF(plot.X(static_cast<double>(p.ms) / 1000.0), plot.Y(*p.value)),
                          2.0, 2.0);
    }
  }
}

// t50 or t90: a dotted line up from the time axis, named at its foot
// (one above the other, so the two never overlap).
void DrawResponseMark(QPainter& painter, const Plot& plot, const std::optional<double>& seconds,
                      const QString& name, int row, char separator) {
  // A response time that was not reached has no value and gets no mark.
  if (!seconds) return;
  painter.setPen(QPen(Qt::darkGray, 1.0, Qt::DotLine));
  const double x = plot.X(*seconds);
  painter.drawLine(QPointF(x, plot.Rect().bottom()), QPointF(x, plot.Rect().top()));
  QString text = QStringLiteral("%1 = %2 с").arg(name, QString::number(*seconds, 'f', 1));
  // QString::number writes a dot whatever the locale, so 12.5 is turned into 12,5 here when the
  // separator is a comma.
  text.replace(QLatin1Char('.'), QLatin1Char(separator));
  painter.setPen(Qt::black);
  painter.drawText(QRectF(x + 3, plot.Rect().bottom() - 17.0 * row, 120, 15),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
}

}  // namespace

// Index 0 is used whichever channel the record belongs to.
QColor BumpCurveColour() {
  return ChannelColour(0);
}

QColor BumpGasColour() {
  return {0x2E, 0x8B, 0x57};
}

QColor BumpAlarmColour() {
  return {0xC8, 0x3C, 0x1E};
}

void PaintBumpCurve(QPainter& painter, const QRectF& area, const BumpRecord& record,
                    QChar decimalSeparator) {
  // toLatin1 gives 0 for a character outside Latin-1, and a dot takes its place.
  const char separator = decimalSeparator.toLatin1() != 0 ? decimalSeparator.toLatin1() : '.';
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(area, Qt::white);
  const QFontMetricsF metrics(painter.font());
  // The margins are measured in the painter's own font, so the labels fit on a screen and on a
  // printed page alike.
  const double left = metrics.horizontalAdvance(QStringLiteral("-0000,00")) + 8;
  const QRectF rect = area.adjusted(left, 8, -8, -(metrics.height() + 6));
  const Plot plot(rect, RangesOf(record));

  // Filled before the grid and the lines, which would otherwise be hidden under it.
  painter.fillRect(QRectF(QPointF(rect.left(), plot.Y(record.baseline + record.baselineBand)),
                          QPointF(rect.right(), plot.Y(record.baseline - record.baselineBand))),
                   QColor(0xEE, 0xEE, 0xEE));
  DrawAxes(painter, plot, separator);
  // Set after the axes because their labels lie outside the plot. The three pixels of slack leave
  // dots and thick lines at the edge whole.
  painter.setClipRect(rect.adjusted(-3, -3, 3, 3));
  DrawLevel(painter, plot, record.baseline, QPen(Qt::gray, 1.0), QStringLiteral("исходное"));
  DrawLevel(painter, plot, record.gasConcentration, QPen(BumpGasColour(), 1.5, Qt::DashLine),
            QStringLiteral("газ"));
  DrawLevel(painter, plot, ReachLine(record), QPen(BumpGasColour(), 1.0, Qt::DotLine),
            QStringLiteral("%1 %").arg(std::lround(record.reachShare * 100.0)));
  if (record.alarmThreshold) {
    DrawLevel(painter, plot, *record.alarmThreshold, QPen(BumpAlarmColour(), 1.5, Qt::DashLine),
              QStringLiteral("порог"));
  }
  DrawMoment(painter, plot, static_cast<double>(record.timeLimitMs) / 1000.0,
             QPen(Qt::darkGray, 1.0, Qt::DashLine), QStringLiteral("предел"));
  if (record.removedAtMs) {
    DrawMoment(painter, plot, static_cast<double>(*record.removedAtMs) / 1000.0,
               QPen(Qt::black, 1.0), QStringLiteral("газ снят"));
  }
  DrawResponseMark(painter, plot, record.t50, QStringLiteral("t50"), 1, separator);
  DrawResponseMark(painter, plot, record.t90, QStringLiteral("t90"), 2, separator);
  DrawCurve(painter, plot, record);
  // Gives the caller its pen, brush, clip and render hint back, so it can go on drawing with the
  // same painter.
  painter.restore();
}

}  // namespace zorit::ui
