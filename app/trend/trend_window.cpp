/*
 * Builds the trend window around a chart and a history that it only reads; whoever adds a point to
 * the history then calls PointAdded. That call rewrites the channel's steadiness text at once but
 * leaves the chart to a single-shot timer, so points arriving close together share one redraw.
 * While the window is hidden new points are ignored, and showing it redraws everything from the
 * history. The chart reports the time under the mouse by signal, and the window looks up both
 * channels' readings for it.
 */
#include "app/trend/trend_window.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <stdexcept>

#include "app/support/decimal_separator.h"
#include "app/support/error_box.h"
#include "app/support/file_chooser.h"
#include "app/support/window_geometry.h"
#include "app/trend/trend_chart.h"
#include "app/trend/trend_history.h"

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
// An index into kSpans, so reordering that table changes the default.
constexpr int kDefaultSpanIndex = 1;

constexpr double kDefaultBand = 0.1;
constexpr int kDefaultSteadySeconds = 15;
constexpr int kLongestSteadySeconds = 600;

// Long enough to take both channels' exchanges of a poll into one redraw.
constexpr std::chrono::milliseconds kRedrawDelay{400};

// QString::number writes a point whatever the locale, so the separator is swapped afterwards:
// 12.346 becomes "12,35" for a user with a decimal comma.
QString TwoDecimals(double value) {
  QString text = QString::number(value, 'f', 2);
  text.replace(QLatin1Char('.'), QLatin1Char(UserDecimalSeparator()));
  return text;
}

QDateTime DateTimeOf(Clock::time_point time) {
  return QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

// The value under the mouse is the nearest poll's within this share of the
// time shown (or two seconds, when that is more).
constexpr double kNearestShare = 0.02;
constexpr Milliseconds kLeastNearest{2000};

// A flat reading still gets an axis this many bands high, so noise within
// the band does not fill the chart.
constexpr double kLeastAxisBands = 4.0;

}  // namespace

// The window and its chart both keep a reference to history, which must outlive them. The widgets
// and the timer are children of the window, so Qt deletes them with it.
TrendWindow::TrendWindow(const TrendHistory& history, ChooseFileToWrite chooseFile, QWidget* parent)
    : QWidget(parent, Qt::Window),
      history_(history),
      chooseFile_(std::move(chooseFile)),
      chart_(new TrendChart(history, this)),
      span_(new QComboBox(this)),
      band_(new QDoubleSpinBox(this)),
      steadyTime_(new QSpinBox(this)),
      redraw_(new QTimer(this)) {
  setObjectName(QStringLiteral("TrendWindow"));
  setWindowTitle(QStringLiteral("Тренд"));

  span_->setObjectName(QStringLiteral("ComboBoxTrendSpan"));
  for (const SpanChoice& choice : kSpans) {
    // The minutes travel as the item's data, which Span() reads back, so the caption is free text.
    span_->addItem(QString::fromUtf8(choice.caption), choice.minutes);
  }
  span_->setCurrentIndex(kDefaultSpanIndex);

  band_->setObjectName(QStringLiteral("SpinBoxSteadyBand"));
  // Decimals come before the range because the spin box rounds its limits to them: at the default
  // two, the minimum of 0.001 would become 0.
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
    palette.setColor(QPalette::WindowText, ChannelColour(channel));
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
  // Needs the span box already filled and set, since it reads Span() for the chart's first span.
  // It also puts the chart and the line under it above the steadiness lines.
  AddChart(*layout);
  for (const ChannelLine& line : lines_) {
    layout->addWidget(line.steadiness);
  }

  redraw_->setSingleShot(true);
  redraw_->setInterval(kRedrawDelay);
  connect(redraw_, &QTimer::timeout, this, &TrendWindow::Redraw);
  // The band also sets the least height of the value axes.
  connect(band_, &QDoubleSpinBox::valueChanged, this,
          [this](double band) { chart_->SetLeastValueHeight(kLeastAxisBands * band); });
  // The default band was set before the signal was connected, so the chart gets its first height
  // here: 4 bands of 0.1 make 0.4.
  chart_->SetLeastValueHeight(kLeastAxisBands * band_->value());
  // The text depends on this time, so both channels are judged again without waiting for a poll.
  connect(steadyTime_, &QSpinBox::valueChanged, this, [this] {
    for (int channel = 0; channel < kChannels; ++channel) {
      UpdateSteadiness(channel);
    }
  });

  RestoreGeometry(*this, kGeometryKey, kDefaultSize);
}

TrendWindow::~TrendWindow() {
  // When a visible window is destroyed, QWidget's destructor hides it, but by then hideEvent of
  // this class can no longer run, so the geometry is saved here as well.
  SaveGeometry(*this, kGeometryKey);
}

std::chrono::minutes TrendWindow::Span() const {
  return std::chrono::minutes(span_->currentData().toInt());
}

// The spin boxes are the only store of the rule; it is read from them anew for each judgement.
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
  chart_->SetAxisTitle(channel,
                       name.isEmpty() ? QStringLiteral("Канал %1").arg(channel + 1) : name);
  // The steadiness text starts with the channel's title, so a new name has to rewrite it.
  UpdateSteadiness(channel);
}

void TrendWindow::SetDeviceTag(const QString& tag) {
  deviceTag_ = tag;
}

QString TrendWindow::ChannelTitle(int channel) const {
  const QString& name = lines_[channel].deviceName;
  const QString number = QStringLiteral("Канал %1").arg(channel + 1);
  // Both arguments go into one arg() call, so a name that itself contains "%2" is left as it is.
  // For channel 0 a name N gives "N (Канал 1)".
  return name.isEmpty() ? number : QStringLiteral("%1 (%2)").arg(name, number);
}

void TrendWindow::PointAdded(int channel) {
  if (!isVisible()) {
    return;
  }
  UpdateSteadiness(channel);
  // A running timer is not started again, or points coming faster than the delay would keep
  // putting the redraw off. Points at 0 and 300 ms share the redraw at 400 ms.
  if (!redraw_->isActive()) {
    redraw_->start();
  }
}

void TrendWindow::Redraw() {
  // showEvent calls this directly, perhaps with the timer still running; stopping it saves a
  // second redraw.
  redraw_->stop();
  chart_->Refresh();
  for (int channel = 0; channel < kChannels; ++channel) {
    UpdateSteadiness(channel);
  }
}

void TrendWindow::UpdateSteadiness(int channel) {
  const SteadinessRule rule = Rule();
  // The points reach back at least the rule's whole window, as far as the history goes; a channel
  // without points gives an empty list.
  const std::vector<TrendPoint> recent = history_.Recent(channel, rule.window);
  const Steadiness steadiness = JudgeSteadiness(recent, rule);
  lines_[channel].steadiness->setText(
      ChannelTitle(channel) + QStringLiteral(": ") +
      QString::fromStdString(DescribeSteadiness(steadiness, rule, UserDecimalSeparator())));
}

// --- The chart and what goes with it. ---

void TrendWindow::AddChart(QVBoxLayout& layout) {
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

  // The chart alone has a stretch factor in this layout, so it takes the extra height when the
  // window grows.
  layout.addWidget(chart_, 1);
  auto* underChart = new QHBoxLayout;
  underChart->addWidget(cursor_, 1);
  underChart->addWidget(reset);
  underChart->addWidget(save);
  layout.addLayout(underChart);

  // The box's default was chosen before the connection below, so the first span is handed over
  // here.
  chart_->SetSpan(Span());
  connect(span_, &QComboBox::currentIndexChanged, this, [this] { chart_->SetSpan(Span()); });
  connect(reset, &QPushButton::clicked, this, &TrendWindow::ResetView);
  connect(resetShortcut, &QShortcut::activated, this, &TrendWindow::ResetView);
  // SaveImage throws when the file can't be written, and an exception must not escape into Qt's
  // signal delivery, so it runs inside Guarded.
  connect(save, &QPushButton::clicked, this, [this] { Guarded([this] { SaveImage(); }); });
  connect(chart_, &TrendChart::Pointed, this, &TrendWindow::ShowValuesAt);
  connect(chart_, &TrendChart::PointerLeft, cursor_, &QLabel::clear);
}

void TrendWindow::ResetView() {
  chart_->ResetView();
}

void TrendWindow::ShowValuesAt(Clock::time_point time) {
  QStringList parts{DateTimeOf(time).toString(QStringLiteral("HH:mm:ss"))};
  // Each channel is looked up separately, because its points have their own times and may be
  // missing near this one.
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
  // The nearest point is one of the two around time. With after at 0, after - 1 wraps to the
  // largest size_t, and the size check drops it just as it drops an index past the end. The strict
  // comparison gives a tie to the earlier point: for 10 s, a point at 8 s wins over one at 12 s.
  for (const std::size_t index : {after - 1, after}) {
    if (index < points.Size() && (!nearest || std::chrono::abs(points[index].time - time) <
                                                  std::chrono::abs(points[*nearest].time - time))) {
      nearest = index;
    }
  }
  const TrendChart::ShownRange& shown = chart_->Shown();
  // A view of 10 minutes reaches 12 s to either side; one of a minute would reach 1.2 s and is
  // raised to 2 s.
  const auto reach = std::max<Clock::duration>(
      kLeastNearest,
      std::chrono::duration_cast<Clock::duration>((shown.to - shown.from) * kNearestShare));
  if (!nearest || std::chrono::abs(points[*nearest].time - time) > reach) {
    return QStringLiteral("—");
  }
  const auto& value = points[*nearest].value;
  return value ? TwoDecimals(*value) : QStringLiteral("Error");
}

QString TrendWindow::ImageCaption() const {
  // The times come from the view and not from the span box, so a zoomed or dragged chart is
  // captioned with what it shows.
  const TrendChart::ShownRange& shown = chart_->Shown();
  const QDateTime from = DateTimeOf(shown.from);
  const QDateTime to = DateTimeOf(shown.to);
  // The end repeats the date only when the view crosses midnight.
  const QString toFormat =
      from.date() == to.date() ? QStringLiteral("HH:mm:ss") : QStringLiteral("dd.MM.yyyy HH:mm:ss");
  QStringList parts{
      QStringLiteral("Тренд %1 – %2")
          .arg(from.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), to.toString(toFormat))};
  for (int channel = 0; channel < kChannels; ++channel) {
    parts << ChannelTitle(channel);
  }
  if (!deviceTag_.isEmpty()) {
    parts << QStringLiteral("прибор %1").arg(deviceTag_);
  }
  return parts.join(QStringLiteral("; "));
}

void TrendWindow::SaveImage() {
  // The ISO form of the date has no characters that file systems refuse, and the suggested names
  // sort by day.
  const QString path = chooseFile_(
      this, {QStringLiteral("Сохранить изображение тренда"),
             QStringLiteral("тренд-%1.png").arg(QDate::currentDate().toString(Qt::ISODate)),
             QStringLiteral("PNG (*.png)")});
  if (path.isEmpty()) {
    return;
  }
  // Caption and image are both made after the chooser returns, so they describe the same view even
  // if polls moved it meanwhile. The format is PNG whatever extension the path has.
  if (!chart_->Image(ImageCaption()).save(path, "PNG")) {
    throw std::runtime_error(
        QStringLiteral("Не удалось сохранить изображение в файл %1").arg(path).toStdString());
  }
}

}  // namespace zorit::ui
