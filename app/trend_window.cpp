#include "app/trend_window.h"

#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPen>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#if ZORIT_WITH_CHARTS
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QValueAxis>
#endif
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "app/decimal_separator.h"
#include "app/trend_history.h"
#include "app/window_geometry.h"

namespace zorit::ui {
namespace {

using Clock = std::chrono::system_clock;

const QString kGeometryKey = QStringLiteral("TrendWindow");
constexpr QSize kDefaultSize{760, 480};

struct SpanChoice {
  const char* caption;
  int minutes;
};
constexpr SpanChoice kSpans[] = {{"1 мин", 1}, {"10 мин", 10}, {"60 мин", 60}};
constexpr int kDefaultSpanIndex = 1;

constexpr double kDefaultBand = 0.1;
constexpr int kDefaultSteadySeconds = 15;
constexpr int kLongestSteadySeconds = 600;

const std::array<QColor, TrendWindow::kChannels> kChannelColours = {QColor(0x1F, 0x5F, 0xBF),
                                                                    QColor(0xC8, 0x3C, 0x1E)};

QDateTime DateTimeOf(Clock::time_point time) {
  return QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

// Long enough to take both channels' exchanges of a poll into one redraw.
constexpr std::chrono::milliseconds kRedrawDelay{400};

#if ZORIT_WITH_CHARTS
// The chart redraws its whole span whenever it moves on, so what it draws is
// bounded: at most the lowest and the highest reading of each of this many
// equal slices of the span, which is about what the plot has pixels for.
constexpr int kSlices = 300;

// A flat reading still gets an axis this many bands high, so noise within
// the band does not fill the chart.
constexpr double kLeastAxisBands = 4.0;
constexpr double kValueTicks = 4.0;

// 1, 2 or 5 times a power of ten, the least not below value.
double RoundStep(double value) {
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (value <= factor * power) {
      return factor * power;
    }
  }
  return 10.0 * power;
}

qreal ChartTime(Clock::time_point time) {
  return static_cast<qreal>(
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

// The stretches of good readings from index first on, each as the points to
// draw: a gap ends a stretch, and inside a slice of the span only its lowest
// and highest readings are kept, in their order.
std::vector<QList<QPointF>> StretchesToDraw(const Ring<TrendPoint>& points, std::size_t first,
                                            Clock::time_point start,
                                            std::chrono::milliseconds slice) {
  std::vector<QList<QPointF>> stretches;
  QList<QPointF> stretch;
  std::optional<QPointF> low;
  std::optional<QPointF> high;
  std::int64_t currentSlice = -1;
  const auto flushSlice = [&] {
    if (low && high && low->x() > high->x()) {
      std::swap(low, high);
    }
    for (const auto& point : {low, high}) {
      if (point && (stretch.isEmpty() || stretch.back() != *point)) {
        stretch.append(*point);
      }
    }
    low.reset();
    high.reset();
  };
  const auto flushStretch = [&] {
    flushSlice();
    if (!stretch.isEmpty()) {
      stretches.push_back(std::move(stretch));
      stretch = {};
    }
  };
  for (std::size_t index = first; index < points.Size(); ++index) {
    const TrendPoint& point = points[index];
    if (!point.value) {
      flushStretch();
      continue;
    }
    const std::int64_t pointSlice = (point.time - start) / slice;
    if (pointSlice != currentSlice) {
      flushSlice();
      currentSlice = pointSlice;
    }
    const QPointF drawn(ChartTime(point.time), *point.value);
    if (!low || drawn.y() < low->y()) {
      low = drawn;
    }
    if (!high || drawn.y() > high->y()) {
      high = drawn;
    }
  }
  flushStretch();
  return stretches;
}
#endif

}  // namespace

TrendWindow::TrendWindow(const TrendHistory& history, QWidget* parent)
    : QWidget(parent, Qt::Window),
      history_(history),
      span_(new QComboBox(this)),
      band_(new QDoubleSpinBox(this)),
      steadyTime_(new QSpinBox(this)),
      redraw_(new QTimer(this)) {
  setObjectName(QStringLiteral("TrendWindow"));
  setWindowTitle(QStringLiteral("Тренд"));

  span_->setObjectName(QStringLiteral("ComboBoxTrendSpan"));
  for (const SpanChoice& choice : kSpans) {
    span_->addItem(QString::fromUtf8(choice.caption), choice.minutes);
  }
  span_->setCurrentIndex(kDefaultSpanIndex);

  band_->setObjectName(QStringLiteral("SpinBoxSteadyBand"));
  band_->setDecimals(3);
  band_->setRange(0.001, 10000.0);
  band_->setSingleStep(0.05);
  band_->setValue(kDefaultBand);

  steadyTime_->setObjectName(QStringLiteral("SpinBoxSteadyTime"));
  steadyTime_->setRange(1, kLongestSteadySeconds);
  steadyTime_->setValue(kDefaultSteadySeconds);
  steadyTime_->setSuffix(QStringLiteral(" с"));

  for (int channel = 0; channel < kChannels; ++channel) {
    ChannelLine& line = lines_[channel];
    line.steadiness = new QLabel(this);
    line.steadiness->setObjectName(QStringLiteral("LabelSteadiness%1").arg(channel + 1));
    QPalette palette = line.steadiness->palette();
    palette.setColor(QPalette::WindowText, kChannelColours[channel]);
    line.steadiness->setPalette(palette);
  }

  auto* controls = new QHBoxLayout;
  controls->addWidget(new QLabel(QStringLiteral("Интервал:"), this));
  controls->addWidget(span_);
  controls->addStretch();
  controls->addWidget(new QLabel(QStringLiteral("Стабильно в пределах ±"), this));
  controls->addWidget(band_);
  controls->addWidget(new QLabel(QStringLiteral("за"), this));
  controls->addWidget(steadyTime_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(controls);
  AddChart(*layout);
  for (int channel = 0; channel < kChannels; ++channel) {
    UpdateAxisTitle(channel);
  }
  for (const ChannelLine& line : lines_) {
    layout->addWidget(line.steadiness);
  }

  redraw_->setSingleShot(true);
  redraw_->setInterval(kRedrawDelay);
  connect(redraw_, &QTimer::timeout, this, &TrendWindow::Redraw);
  connect(span_, &QComboBox::currentIndexChanged, this, [this] { Redraw(); });
  // The band also sets the least height of the value axes.
  connect(band_, &QDoubleSpinBox::valueChanged, this, [this] { Redraw(); });
  connect(steadyTime_, &QSpinBox::valueChanged, this, [this] {
    for (int channel = 0; channel < kChannels; ++channel) {
      UpdateSteadiness(channel);
    }
  });

  RestoreGeometry(*this, kGeometryKey, kDefaultSize);
}

TrendWindow::~TrendWindow() {
  SaveGeometry(*this, kGeometryKey);
}

#if ZORIT_WITH_CHARTS
void TrendWindow::AddChart(QVBoxLayout& layout) {
  chart_ = new QChart;
  timeAxis_ = new QDateTimeAxis;
  chart_->legend()->hide();
  chart_->setMargins({4, 4, 4, 4});
  timeAxis_->setTickCount(7);
  chart_->addAxis(timeAxis_, Qt::AlignBottom);
  for (int channel = 0; channel < kChannels; ++channel) {
    ChannelLine& line = lines_[channel];
    line.axis = new QValueAxis;
    line.axis->setLabelFormat(QStringLiteral("%.2f"));
    line.axis->setTitleBrush(kChannelColours[channel]);
    line.axis->setLabelsColor(kChannelColours[channel]);
    chart_->addAxis(line.axis, channel == 0 ? Qt::AlignLeft : Qt::AlignRight);
  }
  auto* view = new QChartView(chart_, this);
  view->setObjectName(QStringLiteral("TrendChartView"));
  layout.addWidget(view, 1);
}
#else
// Without the chart its span means nothing, so its choice is not shown.
void TrendWindow::AddChart(QVBoxLayout& layout) {
  span_->hide();
  auto* why =
      new QLabel(QStringLiteral("График не показан: программа собрана без Qt Charts."), this);
  why->setObjectName(QStringLiteral("LabelTrendNoChart"));
  layout.addWidget(why);
  for (int channel = 0; channel < kChannels; ++channel) {
    ChannelLine& line = lines_[channel];
    line.latest = new QLabel(this);
    line.latest->setObjectName(QStringLiteral("LabelLatest%1").arg(channel + 1));
    QFont font = line.latest->font();
    font.setPointSizeF(font.pointSizeF() * 2);
    line.latest->setFont(font);
    layout.addWidget(line.latest);
  }
  layout.addStretch(1);
}
#endif

std::chrono::minutes TrendWindow::Span() const {
  return std::chrono::minutes(span_->currentData().toInt());
}

SteadinessRule TrendWindow::Rule() const {
  SteadinessRule rule;
  rule.band = band_->value();
  rule.window = std::chrono::seconds(steadyTime_->value());
  return rule;
}

void TrendWindow::showEvent(QShowEvent* event) {
  // Nothing is drawn while the window is hidden; it catches up here.
  Redraw();
  QWidget::showEvent(event);
}

void TrendWindow::hideEvent(QHideEvent* event) {
  SaveGeometry(*this, kGeometryKey);
  QWidget::hideEvent(event);
}

void TrendWindow::SetDeviceName(int channel, const QString& name) {
  lines_[channel].deviceName = name;
  UpdateAxisTitle(channel);
  UpdateSteadiness(channel);
}

QString TrendWindow::ChannelTitle(int channel) const {
  const QString& name = lines_[channel].deviceName;
  const QString number = QStringLiteral("Канал %1").arg(channel + 1);
  return name.isEmpty() ? number : QStringLiteral("%1 (%2)").arg(name, number);
}

void TrendWindow::UpdateAxisTitle(int channel) {
#if ZORIT_WITH_CHARTS
  const QString& name = lines_[channel].deviceName;
  lines_[channel].axis->setTitleText(name.isEmpty() ? QStringLiteral("Канал %1").arg(channel + 1)
                                                    : name);
#endif
  UpdateLatest(channel);
}

// The newest poll of the channel: its reading, or "Error" when it failed.
void TrendWindow::UpdateLatest(int channel) {
  QLabel* latest = lines_[channel].latest;
  if (latest == nullptr) {
    return;
  }
  const Ring<TrendPoint>& points = history_.Points(channel);
  QString reading = QStringLiteral("нет данных");
  if (!points.Empty()) {
    const TrendPoint& newest = points.Newest();
    reading = newest.value ? QString::number(*newest.value, 'f', 2)
                                 .replace(QLatin1Char('.'), QLatin1Char(UserDecimalSeparator()))
                           : QStringLiteral("Error");
    reading +=
        QStringLiteral(" (%1)").arg(DateTimeOf(newest.time).toString(QStringLiteral("HH:mm:ss")));
  }
  latest->setText(ChannelTitle(channel) + QStringLiteral(": ") + reading);
}

void TrendWindow::PointAdded(int channel) {
  if (!isVisible()) {
    return;
  }
  UpdateSteadiness(channel);
  if (!redraw_->isActive()) {
    redraw_->start();
  }
}

void TrendWindow::Redraw() {
  redraw_->stop();
  if (chart_ == nullptr) {
    for (int channel = 0; channel < kChannels; ++channel) {
      UpdateLatest(channel);
      UpdateSteadiness(channel);
    }
    return;
  }
#if ZORIT_WITH_CHARTS
  const Clock::time_point start = ShownFrom();
  const auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(Span()) / kSlices;
  std::array<std::vector<QList<QPointF>>, kChannels> stretches;
  for (int channel = 0; channel < kChannels; ++channel) {
    stretches[channel] = StretchesToDraw(history_.Points(channel),
                                         history_.FirstAtOrAfter(channel, start), start, slice);
    KeepStretches(channel, stretches[channel].size());
  }
  // Every change of the points or the axes makes the chart place each point
  // of the series concerned anew: the axes move while the series are empty,
  // so each series is placed once, when it gets its points.
  for (ChannelLine& line : lines_) {
    for (QLineSeries* stretch : line.stretches) {
      stretch->clear();
    }
  }
  UpdateTimeAxis();
  for (int channel = 0; channel < kChannels; ++channel) {
    UpdateValueAxis(channel);
    for (std::size_t index = 0; index < stretches[channel].size(); ++index) {
      QLineSeries* stretch = lines_[channel].stretches[index];
      // A stretch of one point has no line to draw; its point shows instead.
      stretch->setPointsVisible(stretches[channel][index].size() == 1);
      stretch->replace(stretches[channel][index]);
    }
    UpdateSteadiness(channel);
  }
#endif
}

#if ZORIT_WITH_CHARTS
// The series of the last drawing are reused, as many as there are stretches.
void TrendWindow::KeepStretches(int channel, std::size_t count) {
  ChannelLine& line = lines_[channel];
  while (line.stretches.size() > count) {
    chart_->removeSeries(line.stretches.back());
    delete line.stretches.back();
    line.stretches.pop_back();
  }
  while (line.stretches.size() < count) {
    line.stretches.push_back(NewStretch(channel));
  }
}

QLineSeries* TrendWindow::NewStretch(int channel) {
  auto* stretch = new QLineSeries;
  QPen pen(kChannelColours[channel]);
  pen.setWidthF(1.5);
  stretch->setPen(pen);
  chart_->addSeries(stretch);
  stretch->attachAxis(timeAxis_);
  stretch->attachAxis(lines_[channel].axis);
  return stretch;
}

// The chart ends at the newest poll, so it stands still while nothing is
// polled.
#endif

std::chrono::system_clock::time_point TrendWindow::NewestTime() const {
  std::optional<Clock::time_point> newest;
  for (int channel = 0; channel < kChannels; ++channel) {
    const Ring<TrendPoint>& points = history_.Points(channel);
    if (!points.Empty()) {
      newest = std::max(newest.value_or(points.Newest().time), points.Newest().time);
    }
  }
  return newest.value_or(Clock::now());
}

std::chrono::system_clock::time_point TrendWindow::ShownFrom() const {
  return NewestTime() - Span();
}

#if ZORIT_WITH_CHARTS
void TrendWindow::UpdateTimeAxis() {
  const Clock::time_point newest = NewestTime();
  const Clock::time_point start = newest - Span();
  timeAxis_->setFormat(Span() > std::chrono::minutes(10) ? QStringLiteral("HH:mm")
                                                         : QStringLiteral("HH:mm:ss"));
  timeAxis_->setRange(DateTimeOf(start), DateTimeOf(newest));
}

void TrendWindow::UpdateValueAxis(int channel) {
  const Ring<TrendPoint>& points = history_.Points(channel);
  const Clock::time_point start = ShownFrom();
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  for (std::size_t index = history_.FirstAtOrAfter(channel, start); index < points.Size();
       ++index) {
    if (const auto& value = points[index].value) {
      low = std::min(low, *value);
      high = std::max(high, *value);
    }
  }
  if (low > high) {
    low = 0.0;
    high = 1.0;
  }
  const double least = kLeastAxisBands * band_->value();
  if (high - low < least) {
    const double middle = (high + low) / 2.0;
    low = middle - least / 2.0;
    high = middle + least / 2.0;
  }
  // Whole ticks of a round step: the range moves only when the reading
  // leaves it, and the labels read well.
  const double step = RoundStep((high - low) / kValueTicks);
  low = std::floor(low / step) * step;
  high = std::ceil(high / step) * step;
  QValueAxis& axis = *lines_[channel].axis;
  if (axis.min() != low || axis.max() != high) {
    axis.setRange(low, high);
    axis.setTickCount(static_cast<int>(std::lround((high - low) / step)) + 1);
  }
}
#endif

void TrendWindow::UpdateSteadiness(int channel) {
  const SteadinessRule rule = Rule();
  const std::vector<TrendPoint> recent = history_.Recent(channel, rule.window);
  const Steadiness steadiness = JudgeSteadiness(recent, rule);
  lines_[channel].steadiness->setText(
      ChannelTitle(channel) + QStringLiteral(": ") +
      QString::fromStdString(DescribeSteadiness(steadiness, rule, UserDecimalSeparator())));
}

}  // namespace zorit::ui
