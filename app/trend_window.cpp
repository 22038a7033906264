#include "app/trend_window.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPen>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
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
#include <stdexcept>

#include "app/decimal_separator.h"
#include "app/file_chooser.h"
#include "app/trend_history.h"
#include "app/ui/error_box.h"
#include "app/window_geometry.h"

namespace zorit::ui {
namespace {

using Clock = std::chrono::system_clock;
using Milliseconds = std::chrono::milliseconds;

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

// Long enough to take both channels' exchanges of a poll into one redraw.
constexpr std::chrono::milliseconds kRedrawDelay{400};

QString TwoDecimals(double value) {
  QString text = QString::number(value, 'f', 2);
  text.replace(QLatin1Char('.'), QLatin1Char(UserDecimalSeparator()));
  return text;
}

QDateTime DateTimeOf(Clock::time_point time) {
  return QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

#if ZORIT_WITH_CHARTS
// The chart redraws its whole span whenever it moves on, so what it draws is
// bounded: at most the lowest and the highest reading of each of this many
// equal slices of the span, which is about what the plot has pixels for.
constexpr int kSlices = 300;

// A flat reading still gets an axis this many bands high, so noise within
// the band does not fill the chart.
constexpr double kLeastAxisBands = 4.0;
constexpr double kValueTicks = 4.0;

// A new session's first polls are spread over at least this much time, so
// the first few do not stand on top of each other.
constexpr Milliseconds kLeastFollowedTime{10000};
// How far the mouse zooms: the least time shown, the most (twice the longest
// span), and what one notch of the wheel does.
constexpr Milliseconds kLeastZoomedTime{2000};
constexpr Milliseconds kMostZoomedTime{2 * 60 * 60 * 1000};
constexpr double kZoomPerNotch = 0.8;
constexpr int kWheelNotch = 120;  // QWheelEvent's angle of one notch
// The value under the mouse is the nearest poll's within this share of the
// time shown (or two seconds, when that is more).
constexpr double kNearestShare = 0.02;
constexpr Milliseconds kLeastNearest{2000};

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
      std::chrono::duration_cast<Milliseconds>(time.time_since_epoch()).count());
}

Clock::time_point TimeAt(Clock::time_point from, Clock::time_point to, double fraction) {
  return from + std::chrono::duration_cast<Clock::duration>((to - from) * fraction);
}

// The stretches of good readings with indexes first to last - 1, each as the
// points to draw: a gap ends a stretch, and inside a slice of time only its
// lowest and highest readings are kept, in their order. Slices are counted
// from a fixed start, so a dragged view keeps choosing the same points.
std::vector<QList<QPointF>> StretchesToDraw(const Ring<TrendPoint>& points, std::size_t first,
                                            std::size_t last, Milliseconds slice) {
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
  for (std::size_t index = first; index < last; ++index) {
    const TrendPoint& point = points[index];
    if (!point.value) {
      flushStretch();
      continue;
    }
    const std::int64_t pointSlice = point.time.time_since_epoch() / slice;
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

TrendWindow::TrendWindow(const TrendHistory& history, ChooseFileToWrite chooseFile, QWidget* parent)
    : QWidget(parent, Qt::Window),
      history_(history),
      chooseFile_(std::move(chooseFile)),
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

  auto* spanCaption = new QLabel(QStringLiteral("Интервал:"), this);
  auto* controls = new QHBoxLayout;
  controls->addWidget(spanCaption);
  controls->addWidget(span_);
  controls->addStretch();
  controls->addWidget(new QLabel(QStringLiteral("Стабильно в пределах ±"), this));
  controls->addWidget(band_);
  controls->addWidget(new QLabel(QStringLiteral("за"), this));
  controls->addWidget(steadyTime_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(controls);
#if ZORIT_WITH_CHARTS
  AddChart(*layout);
#else
  // Without the chart its span means nothing.
  spanCaption->hide();
  span_->hide();
  AddLatestReadings(*layout);
#endif
  for (const ChannelLine& line : lines_) {
    layout->addWidget(line.steadiness);
  }

  redraw_->setSingleShot(true);
  redraw_->setInterval(kRedrawDelay);
  connect(redraw_, &QTimer::timeout, this, &TrendWindow::Redraw);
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
#if ZORIT_WITH_CHARTS
  UpdateAxisTitle(channel);
#else
  UpdateLatest(channel);
#endif
  UpdateSteadiness(channel);
}

QString TrendWindow::ChannelTitle(int channel) const {
  const QString& name = lines_[channel].deviceName;
  const QString number = QStringLiteral("Канал %1").arg(channel + 1);
  return name.isEmpty() ? number : QStringLiteral("%1 (%2)").arg(name, number);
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
#if ZORIT_WITH_CHARTS
  DrawChart();
#else
  for (int channel = 0; channel < kChannels; ++channel) {
    UpdateLatest(channel);
  }
#endif
  for (int channel = 0; channel < kChannels; ++channel) {
    UpdateSteadiness(channel);
  }
}

void TrendWindow::UpdateSteadiness(int channel) {
  const SteadinessRule rule = Rule();
  const std::vector<TrendPoint> recent = history_.Recent(channel, rule.window);
  const Steadiness steadiness = JudgeSteadiness(recent, rule);
  lines_[channel].steadiness->setText(
      ChannelTitle(channel) + QStringLiteral(": ") +
      QString::fromStdString(DescribeSteadiness(steadiness, rule, UserDecimalSeparator())));
}

#if ZORIT_WITH_CHARTS

// --- The view of the chart: following the polls, or held by the mouse. ---

void TrendWindow::AddChart(QVBoxLayout& layout) {
  view_ = BuildChart();
  cursor_ = new QLabel(this);
  cursor_->setObjectName(QStringLiteral("LabelTrendCursor"));
  // The values under the mouse may be longer than the window is wide: they
  // never widen it.
  cursor_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* reset = new QPushButton(QStringLiteral("Сбросить масштаб"), this);
  reset->setObjectName(QStringLiteral("ButtonTrendResetView"));
  reset->setToolTip(
      QStringLiteral("Колесо мыши — масштаб времени, Ctrl+колесо — масштаб "
                     "значений, перетаскивание — сдвиг; сброс: двойной щелчок "
                     "или Ctrl+0"));
  auto* save = new QPushButton(QStringLiteral("Сохранить изображение…"), this);
  save->setObjectName(QStringLiteral("ButtonTrendSaveImage"));
  auto* resetShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), this);

  layout.addWidget(view_, 1);
  auto* underChart = new QHBoxLayout;
  underChart->addWidget(cursor_, 1);
  underChart->addWidget(reset);
  underChart->addWidget(save);
  layout.addLayout(underChart);

  connect(span_, &QComboBox::currentIndexChanged, this, &TrendWindow::ResetView);
  connect(reset, &QPushButton::clicked, this, &TrendWindow::ResetView);
  connect(resetShortcut, &QShortcut::activated, this, &TrendWindow::ResetView);
  connect(save, &QPushButton::clicked, this, [this] { Guarded([this] { SaveImage(); }); });
}

void TrendWindow::ResetView() {
  held_ = false;
  drag_.reset();
  Redraw();
}

void TrendWindow::DrawChart() {
  if (!held_) {
    shown_ = FollowingRange();
  }
  const auto slice = std::max(
      Milliseconds(1), std::chrono::duration_cast<Milliseconds>(shown_.to - shown_.from) / kSlices);
  std::array<std::vector<QList<QPointF>>, kChannels> stretches;
  for (int channel = 0; channel < kChannels; ++channel) {
    const Ring<TrendPoint>& points = history_.Points(channel);
    // One poll on either side of the time shown, so the line runs on to the
    // plot's edges.
    const std::size_t first = history_.FirstAtOrAfter(channel, shown_.from);
    const std::size_t last = history_.FirstAtOrAfter(channel, shown_.to + Clock::duration(1));
    stretches[channel] = StretchesToDraw(points, first > 0 ? first - 1 : 0,
                                         std::min(last + 1, points.Size()), slice);
  }
  DrawRange(shown_, stretches);
}

TrendWindow::ShownRange TrendWindow::FollowingRange() const {
  ShownRange shown;
  const Clock::time_point newest = NewestTime();
  shown.from = newest - Span();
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
Clock::time_point TrendWindow::NewestTime() const {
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
std::optional<Clock::time_point> TrendWindow::OldestTimeFrom(Clock::time_point time) const {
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

TrendWindow::ValueRange TrendWindow::FittingValues(int channel, Clock::time_point from,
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
  const double least = kLeastAxisBands * band_->value();
  if (high - low < least) {
    const double middle = (high + low) / 2.0;
    low = middle - least / 2.0;
    high = middle + least / 2.0;
  }
  // Whole ticks of a round step: the range moves only when the reading
  // leaves it, and the labels read well.
  const double step = RoundStep((high - low) / kValueTicks);
  return {std::floor(low / step) * step, std::ceil(high / step) * step};
}

bool TrendWindow::eventFilter(QObject* watched, QEvent* event) {
  if (view_ == nullptr || watched != view_->viewport()) {
    return QWidget::eventFilter(watched, event);
  }
  switch (event->type()) {
    case QEvent::Wheel: {
      const auto* wheel = static_cast<QWheelEvent*>(event);
      const auto fraction = PlotFraction(wheel->position());
      const int notches = wheel->angleDelta().y();
      if (fraction && notches != 0) {
        ZoomAt(*fraction, std::pow(kZoomPerNotch, static_cast<double>(notches) / kWheelNotch),
               wheel->modifiers().testFlag(Qt::ControlModifier));
      }
      return true;
    }
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && PlotFraction(mouse->position())) {
        drag_ = Drag{mouse->position(), shown_};
      }
      return true;
    }
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (drag_) {
        PanTo(mouse->position());
      }
      if (const auto fraction = PlotFraction(mouse->position())) {
        ShowValuesAt(*fraction);
      } else {
        cursor_->clear();
      }
      return true;
    }
    case QEvent::MouseButtonRelease:
      drag_.reset();
      return true;
    case QEvent::MouseButtonDblClick:
      ResetView();
      return true;
    case QEvent::Leave:
      cursor_->clear();
      return false;
    default:
      return QWidget::eventFilter(watched, event);
  }
}

void TrendWindow::HoldView(const ShownRange& shown) {
  held_ = true;
  shown_ = shown;
  Redraw();
}

// Zooms about the point under the mouse, which stays where it is: the time
// axis, or with values the value axes.
void TrendWindow::ZoomAt(QPointF fraction, double factor, bool values) {
  ShownRange shown = shown_;
  if (values) {
    for (ValueRange& range : shown.values) {
      const double height = range.high - range.low;
      const double anchor = range.low + fraction.y() * height;
      range.low = anchor - fraction.y() * height * factor;
      range.high = range.low + height * factor;
    }
  } else {
    const auto width = std::chrono::duration_cast<Milliseconds>(shown.to - shown.from);
    const auto zoomed =
        std::clamp(Milliseconds(std::llround(static_cast<double>(width.count()) * factor)),
                   kLeastZoomedTime, kMostZoomedTime);
    const Clock::time_point anchor = TimeAt(shown.from, shown.to, fraction.x());
    shown.from = anchor - std::chrono::duration_cast<Clock::duration>(zoomed * fraction.x());
    shown.to = shown.from + zoomed;
  }
  HoldView(shown);
}

// Moves what was shown when the drag started by as much as the mouse moved,
// so the line follows the mouse.
void TrendWindow::PanTo(QPointF position) {
  const QSizeF plot = PlotSize();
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

void TrendWindow::ShowValuesAt(QPointF fraction) {
  const Clock::time_point time = TimeAt(shown_.from, shown_.to, fraction.x());
  QStringList parts{DateTimeOf(time).toString(QStringLiteral("HH:mm:ss"))};
  for (int channel = 0; channel < kChannels; ++channel) {
    parts << ChannelTitle(channel) + QStringLiteral(": ") + ValueAt(channel, time);
  }
  cursor_->setText(parts.join(QStringLiteral("    ")));
}

// The reading of the poll nearest in time, "Error" for a failed one, or "—"
// when no poll is near.
QString TrendWindow::ValueAt(int channel, Clock::time_point time) const {
  const Ring<TrendPoint>& points = history_.Points(channel);
  const std::size_t after = history_.FirstAtOrAfter(channel, time);
  std::optional<std::size_t> nearest;
  for (const std::size_t index : {after - 1, after}) {
    if (index < points.Size() && (!nearest || std::chrono::abs(points[index].time - time) <
                                                  std::chrono::abs(points[*nearest].time - time))) {
      nearest = index;
    }
  }
  const auto reach = std::max<Clock::duration>(
      kLeastNearest,
      std::chrono::duration_cast<Clock::duration>((shown_.to - shown_.from) * kNearestShare));
  if (!nearest || std::chrono::abs(points[*nearest].time - time) > reach) {
    return QStringLiteral("—");
  }
  const auto& value = points[*nearest].value;
  return value ? TwoDecimals(*value) : QStringLiteral("Error");
}

void TrendWindow::SaveImage() {
  const QString path = chooseFile_(
      this, {QStringLiteral("Сохранить изображение тренда"),
             QStringLiteral("тренд-%1.png").arg(QDate::currentDate().toString(Qt::ISODate)),
             QStringLiteral("PNG (*.png)")});
  if (path.isEmpty()) {
    return;
  }
  if (!view_->grab().save(path, "PNG")) {
    throw std::runtime_error(
        QStringLiteral("Не удалось сохранить изображение в файл %1").arg(path).toStdString());
  }
}

// --- The chart: everything below speaks to Qt Charts. ---

QChartView* TrendWindow::BuildChart() {
  chart_ = new QChart;
  timeAxis_ = new QDateTimeAxis;
  chart_->legend()->hide();
  chart_->setMargins({4, 4, 4, 4});
  // Axis numbers with the separator of the user's settings, as in the tables.
  chart_->setLocalizeNumbers(true);
  timeAxis_->setTickCount(7);
  chart_->addAxis(timeAxis_, Qt::AlignBottom);
  for (int channel = 0; channel < kChannels; ++channel) {
    ChannelLine& line = lines_[channel];
    line.axis = new QValueAxis;
    line.axis->setLabelFormat(QStringLiteral("%.2f"));
    line.axis->setTitleBrush(kChannelColours[channel]);
    line.axis->setLabelsColor(kChannelColours[channel]);
    chart_->addAxis(line.axis, channel == 0 ? Qt::AlignLeft : Qt::AlignRight);
    UpdateAxisTitle(channel);
  }
  auto* view = new QChartView(chart_, this);
  view->setObjectName(QStringLiteral("TrendChartView"));
  view->viewport()->setMouseTracking(true);
  view->viewport()->installEventFilter(this);
  return view;
}

void TrendWindow::UpdateAxisTitle(int channel) {
  const QString& name = lines_[channel].deviceName;
  lines_[channel].axis->setTitleText(name.isEmpty() ? QStringLiteral("Канал %1").arg(channel + 1)
                                                    : name);
}

void TrendWindow::DrawRange(const ShownRange& shown,
                            const std::array<std::vector<QList<QPointF>>, kChannels>& stretches) {
  if (chart_->locale() != QLocale()) {
    chart_->setLocale(QLocale());
  }
  for (int channel = 0; channel < kChannels; ++channel) {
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
  timeAxis_->setFormat(shown.to - shown.from > std::chrono::minutes(10)
                           ? QStringLiteral("HH:mm")
                           : QStringLiteral("HH:mm:ss"));
  timeAxis_->setRange(DateTimeOf(shown.from), DateTimeOf(shown.to));
  for (int channel = 0; channel < kChannels; ++channel) {
    QValueAxis& axis = *lines_[channel].axis;
    const ValueRange& range = shown.values[channel];
    if (axis.min() != range.low || axis.max() != range.high) {
      axis.setRange(range.low, range.high);
      // A range the mouse chose has no round step: it gets the usual
      // number of ticks.
      const double step = RoundStep((range.high - range.low) / kValueTicks);
      axis.setTickCount(held_ ? static_cast<int>(kValueTicks) + 1
                              : static_cast<int>(std::lround((range.high - range.low) / step)) + 1);
    }
    for (std::size_t index = 0; index < stretches[channel].size(); ++index) {
      QLineSeries* stretch = lines_[channel].stretches[index];
      // A stretch of one point has no line to draw; its point shows instead.
      stretch->setPointsVisible(stretches[channel][index].size() == 1);
      stretch->replace(stretches[channel][index]);
    }
  }
}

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

QSizeF TrendWindow::PlotSize() const {
  return chart_->plotArea().size();
}

std::optional<QPointF> TrendWindow::PlotFraction(QPointF viewportPosition) const {
  const QPointF inChart = chart_->mapFromScene(view_->mapToScene(viewportPosition.toPoint()));
  const QRectF plot = chart_->plotArea();
  if (plot.isEmpty() || !plot.contains(inChart)) {
    return std::nullopt;
  }
  return QPointF((inChart.x() - plot.left()) / plot.width(),
                 (plot.bottom() - inChart.y()) / plot.height());
}

#else

// --- Without the chart: the latest reading of each channel. ---

void TrendWindow::AddLatestReadings(QVBoxLayout& layout) {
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
    UpdateLatest(channel);
  }
  layout.addStretch(1);
}

// The newest poll of the channel: its reading, or "Error" when it failed.
void TrendWindow::UpdateLatest(int channel) {
  const Ring<TrendPoint>& points = history_.Points(channel);
  QString reading = QStringLiteral("нет данных");
  if (!points.Empty()) {
    const TrendPoint& newest = points.Newest();
    reading = newest.value ? TwoDecimals(*newest.value) : QStringLiteral("Error");
    reading +=
        QStringLiteral(" (%1)").arg(DateTimeOf(newest.time).toString(QStringLiteral("HH:mm:ss")));
  }
  lines_[channel].latest->setText(ChannelTitle(channel) + QStringLiteral(": ") + reading);
}

#endif

}  // namespace zorit::ui
