#include "app/trend_window.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPen>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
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

// Points older than the span stay drawn, clipped, until this many have
// gathered, so sliding the window costs little on each poll.
constexpr int kTrimBatch = 32;

// A flat reading still gets an axis this many bands high, so noise within
// the band does not fill the chart.
constexpr double kLeastAxisBands = 4.0;
constexpr double kAxisMargin = 0.05;

qreal ChartTime(Clock::time_point time) {
  return static_cast<qreal>(
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

QDateTime DateTimeOf(Clock::time_point time) {
  return QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

}  // namespace

TrendWindow::TrendWindow(const TrendHistory& history, QWidget* parent)
    : QWidget(parent, Qt::Window),
      history_(history),
      chart_(new QChart),
      timeAxis_(new QDateTimeAxis),
      span_(new QComboBox(this)),
      band_(new QDoubleSpinBox(this)),
      steadyTime_(new QSpinBox(this)) {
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
    line.steadiness = new QLabel(this);
    line.steadiness->setObjectName(QStringLiteral("LabelSteadiness%1").arg(channel + 1));
    QPalette palette = line.steadiness->palette();
    palette.setColor(QPalette::WindowText, kChannelColours[channel]);
    line.steadiness->setPalette(palette);
    UpdateAxisTitle(channel);
  }

  auto* view = new QChartView(chart_, this);
  view->setObjectName(QStringLiteral("TrendChartView"));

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
  layout->addWidget(view, 1);
  for (const ChannelLine& line : lines_) {
    layout->addWidget(line.steadiness);
  }

  connect(span_, &QComboBox::currentIndexChanged, this, [this] { Redraw(); });
  const auto judgeAgain = [this] {
    for (int channel = 0; channel < kChannels; ++channel) {
      UpdateSteadiness(channel);
    }
  };
  connect(band_, &QDoubleSpinBox::valueChanged, this, judgeAgain);
  connect(steadyTime_, &QSpinBox::valueChanged, this, judgeAgain);

  RestoreGeometry(*this, kGeometryKey, kDefaultSize);
}

TrendWindow::~TrendWindow() {
  SaveGeometry(*this, kGeometryKey);
}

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
  const QString& name = lines_[channel].deviceName;
  lines_[channel].axis->setTitleText(name.isEmpty() ? QStringLiteral("Канал %1").arg(channel + 1)
                                                    : name);
}

void TrendWindow::PointAdded(int channel) {
  if (!isVisible()) {
    return;
  }
  AppendNewest(channel);
  UpdateTimeAxis();
  UpdateValueAxis(channel);
  UpdateSteadiness(channel);
}

void TrendWindow::Redraw() {
  for (int channel = 0; channel < kChannels; ++channel) {
    ChannelLine& line = lines_[channel];
    for (QLineSeries* stretch : line.stretches) {
      chart_->removeSeries(stretch);
      delete stretch;
    }
    line.stretches.clear();
    line.gapAfterLast = true;
  }
  UpdateTimeAxis();
  const Clock::time_point start = ShownFrom();
  for (int channel = 0; channel < kChannels; ++channel) {
    ChannelLine& line = lines_[channel];
    const Ring<TrendPoint>& points = history_.Points(channel);
    QList<QPointF> stretch;
    const auto finishStretch = [&] {
      if (!stretch.isEmpty()) {
        StartStretch(channel);
        line.stretches.back()->replace(stretch);
        line.stretches.back()->setPointsVisible(stretch.size() == 1);
        stretch.clear();
      }
    };
    for (std::size_t index = history_.FirstAtOrAfter(channel, start); index < points.Size();
         ++index) {
      const TrendPoint& point = points[index];
      if (point.value) {
        stretch.append({ChartTime(point.time), *point.value});
      } else {
        finishStretch();
      }
    }
    finishStretch();
    line.gapAfterLast = points.Empty() || !points.Newest().value;
    UpdateValueAxis(channel);
    UpdateSteadiness(channel);
  }
}

void TrendWindow::StartStretch(int channel) {
  auto* stretch = new QLineSeries;
  QPen pen(kChannelColours[channel]);
  pen.setWidthF(1.5);
  stretch->setPen(pen);
  // A stretch of one point has no line to draw; its point shows instead.
  stretch->setPointsVisible(true);
  chart_->addSeries(stretch);
  stretch->attachAxis(timeAxis_);
  stretch->attachAxis(lines_[channel].axis);
  lines_[channel].stretches.push_back(stretch);
}

void TrendWindow::AppendNewest(int channel) {
  ChannelLine& line = lines_[channel];
  const TrendPoint& point = history_.Points(channel).Newest();
  if (!point.value) {
    line.gapAfterLast = true;
    return;
  }
  if (line.gapAfterLast || line.stretches.empty()) {
    StartStretch(channel);
  }
  QLineSeries* stretch = line.stretches.back();
  stretch->append(ChartTime(point.time), *point.value);
  if (stretch->count() == 2) {
    stretch->setPointsVisible(false);
  }
  line.gapAfterLast = false;
}

void TrendWindow::DropPointsBefore(int channel, qreal firstShown) {
  ChannelLine& line = lines_[channel];
  while (!line.stretches.empty()) {
    QLineSeries* oldest = line.stretches.front();
    int old = 0;
    while (old < oldest->count() && oldest->at(old).x() < firstShown) {
      ++old;
    }
    if (old == oldest->count()) {
      chart_->removeSeries(oldest);
      delete oldest;
      line.stretches.erase(line.stretches.begin());
      continue;
    }
    if (old >= kTrimBatch) {
      oldest->removePoints(0, old);
    }
    return;
  }
}

// The chart ends at the newest poll, so it stands still while nothing is
// polled.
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

void TrendWindow::UpdateTimeAxis() {
  const Clock::time_point newest = NewestTime();
  const Clock::time_point start = newest - Span();
  timeAxis_->setFormat(Span() > std::chrono::minutes(10) ? QStringLiteral("HH:mm")
                                                         : QStringLiteral("HH:mm:ss"));
  timeAxis_->setRange(DateTimeOf(start), DateTimeOf(newest));
  for (int channel = 0; channel < kChannels; ++channel) {
    DropPointsBefore(channel, ChartTime(start));
  }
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
  const double margin = (high - low) * kAxisMargin;
  lines_[channel].axis->setRange(low - margin, high + margin);
}

void TrendWindow::UpdateSteadiness(int channel) {
  const SteadinessRule rule = Rule();
  const std::vector<TrendPoint> recent = history_.Recent(channel, rule.window);
  const Steadiness steadiness = JudgeSteadiness(recent, rule);
  lines_[channel].steadiness->setText(
      ChannelTitle(channel) + QStringLiteral(": ") +
      QString::fromStdString(DescribeSteadiness(steadiness, rule, UserDecimalSeparator())));
}

}  // namespace zorit::ui
