/*
 * Runs a gas test on one channel, from the technician's entries to a stored verdict. The setup
 * page becomes a plan, the channel's parameters are read, and from then on the readings and the
 * gas buttons move phase_ through Baseline, Exposed, AwaitingRemoval and Recovering to Done. The
 * store sees the record twice: GasOnClicked begins it, and Finish completes it whether the test
 * ran out, was stopped, lost the line or had its window closed. phase_ decides what a reading or
 * click may do, and Refresh derives the buttons from it.
 */
#include "app/bump_test/bump_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/bump_test/bump_curve_view.h"
#include "app/calibration/confirmation.h"
#include "app/calibration/device_jobs.h"
#include "app/calibration/reading_watch.h"
#include "app/support/decimal_separator.h"
#include "app/support/error_box.h"
#include "app/support/window_geometry.h"
#include "bump_test/bump_texts.h"
#include "device/measurement_csv.h"
#include "records/due_dates.h"
#include "records/record_store.h"

namespace zorit::ui {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const QString kGeometryKey = QStringLiteral("BumpTest");
constexpr QSize kDefaultSize{640, 600};

// The reading before the gas must stay within the band this long: long
// enough to tell a drifting sensor, short beside the exposure.
constexpr milliseconds kBaselineWindow{5000};

QString Number(double value) {
  return QLocale().toString(value, 'f', 2);
}

QString Number(const std::optional<double>& value) {
  return value ? Number(*value) : QStringLiteral("—");
}

QString Seconds(const std::optional<double>& value) {
  return value ? QLocale().toString(*value, 'f', 1) + QStringLiteral(" с") : QStringLiteral("—");
}

QString FromUtf8(const std::string& text) {
  return QString::fromStdString(text);
}

QString WithUnit(double value, const std::string& unit) {
  return unit.empty() ? Number(value) : Number(value) + QLatin1Char(' ') + FromUtf8(unit);
}

// Takes milliseconds but shows whole seconds, so 60500 ms appears as 60. PlanFromPage reads the
// box back as seconds.
QSpinBox* NewSeconds(QWidget* parent, const QString& name, milliseconds value) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(name);
  // The range goes in before the value: a new spin box allows 0 to 99 and would cut 120 down to
  // 99.
  box->setRange(5, 3600);
  box->setSuffix(QStringLiteral(" с"));
  box->setValue(static_cast<int>(value.count() / 1000));
  return box;
}

QPushButton* NewButton(QWidget* parent, const QString& name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

// watch_ is built on *jobs_, and members are initialised in the order the class declares them, so
// jobs_ must stay declared before watch_.
BumpWindow::BumpWindow(DeviceResults& results, Panel panel, QWidget* parent)
    : QWidget(parent, Qt::Window),
      panel_(std::move(panel)),
      jobs_(new DeviceJobs(results, this)),
      watch_(new ReadingWatch(*jobs_, this)),
      pages_(new QStackedWidget(this)) {
  setObjectName(QStringLiteral("BumpTest"));
  setWindowTitle(QStringLiteral("Проверка газом (бамп-тест)"));
  // Closing also deletes the window, so the destructor runs after closeEvent.
  setAttribute(Qt::WA_DeleteOnClose);
  // The order counts: ShowSetup selects page 0 and ParamsRead selects page 1 by number.
  pages_->addWidget(BuildSetupPage());
  pages_->addWidget(BuildTestPage());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  connect(watch_, &ReadingWatch::Read, this, [this] { Guarded([this] { ReadingCame(); }); });
  connect(watch_, &ReadingWatch::Lost, this,
          [this](const QString& why) { Guarded([this, why] { LineLost(why); }); });
  RestoreGeometry(*this, kGeometryKey, kDefaultSize);
}

// A window closed with the main window, the test still under way, leaves
// its record finished as broken off rather than never finished.
BumpWindow::~BumpWindow() {
  // After an ordinary close phase_ is already Done and nothing is finished twice. The labels and
  // the table that Finish writes to still exist here, since Qt deletes child widgets later, in the
  // base class destructor.
  Guarded([this] {
    if (UnderWay()) Finish(std::string("окно закрыто"));
  });
  SaveGeometry(*this, kGeometryKey);
}

void BumpWindow::closeEvent(QCloseEvent* event) {
  Guarded([this] {
    if (UnderWay()) Finish(std::string("окно закрыто"));
  });
  // Finish does the same for a test under way; these calls matter for a window closed during the
  // parameter read or the baseline.
  watch_->Stop();
  jobs_->Forget();
  QWidget::closeEvent(event);
}

// Builds the entry fields that PlanFromPage later reads. The fields keep their contents between
// tests, because ShowSetup changes nothing here but the message and the start button.
QWidget* BumpWindow::BuildSetupPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("BumpSetup"));
  channel_ = new QComboBox(page);
  channel_->setObjectName(QStringLiteral("ComboBoxBumpChannel"));
  channel_->addItems({QStringLiteral("Канал 1"), QStringLiteral("Канал 2")});
  tag_ = NewLineEdit(page, QStringLiteral("LineEditBumpTag"),
                     QStringLiteral("обязательно: метка или номер на корпусе"));
  technician_ = NewLineEdit(page, QStringLiteral("LineEditBumpTechnician"));
  cylinder_ = NewCylinderFields(page, QStringLiteral("Bump"), QString(), true);
  // The device gives its reading no unit: the cylinder's label says it,
  // and the record keeps it as typed.
  unit_ = new QComboBox(page);
  unit_->setObjectName(QStringLiteral("ComboBoxBumpUnit"));
  unit_->setEditable(true);
  unit_->addItems({QString(), QStringLiteral("% НКПР"), QStringLiteral("% об."),
                   QStringLiteral("ppm"), QStringLiteral("мг/м³")});
  reach_ = new QDoubleSpinBox(page);
  reach_->setObjectName(QStringLiteral("SpinBoxBumpReach"));
  reach_->setRange(10.0, 100.0);
  reach_->setDecimals(0);
  reach_->setSuffix(QStringLiteral(" % газа"));
  // The page shows percent while the plan holds a share: 0.9 appears as 90 and is divided by 100
  // again in PlanFromPage.
  reach_->setValue(kDefaultBumpReachShare * 100.0);
  checkAlarm_ = new QCheckBox(
      QStringLiteral("и порог тревоги («Верхний порог 1», для газа ниже показания «Ниж. порог 1»)"),
      page);
  checkAlarm_->setObjectName(QStringLiteral("CheckBoxBumpAlarm"));
  checkAlarm_->setChecked(true);
  timeLimit_ = NewSeconds(page, QStringLiteral("SpinBoxBumpLimit"), kDefaultBumpTimeLimit);
  recoveryLimit_ =
      NewSeconds(page, QStringLiteral("SpinBoxBumpRecovery"), kDefaultBumpRecoveryLimit);
  band_ = new QDoubleSpinBox(page);
  band_->setObjectName(QStringLiteral("SpinBoxBumpBand"));
  // The decimals come before the range, since the box rounds its limits to them: with the default
  // two, 0.001 would become 0.
  band_->setDecimals(3);
  band_->setRange(0.001, 10000.0);
  band_->setValue(0.1);
  interval_ = new QSpinBox(page);
  interval_->setObjectName(QStringLiteral("SpinBoxBumpInterval"));
  interval_->setRange(1, 366);
  interval_->setSuffix(QStringLiteral(" дн."));
  interval_->setValue(kDefaultBumpIntervalDays);
  setupMessage_ = new QLabel(page);
  setupMessage_->setObjectName(QStringLiteral("LabelBumpSetupMessage"));
  setupMessage_->setWordWrap(true);
  start_ = NewButton(page, QStringLiteral("ButtonBumpStart"), QStringLiteral("Далее"));
  // An entry that StartClicked refuses arrives here as an exception, and its text is shown on the
  // setup page, where the technician can correct the field and try again.
  connect(start_, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      try {
        StartClicked();
      } catch (const std::exception& error) {
        ShowSetup(QString::fromUtf8(error.what()));
      }
    });
  });
  QPushButton* cancel =
      NewButton(page, QStringLiteral("ButtonBumpCancel"), QStringLiteral("Отмена"));
  connect(cancel, &QPushButton::clicked, this, &QWidget::close);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Канал:"), channel_);
  form->addRow(QStringLiteral("Метка прибора:"), tag_);
  form->addRow(QStringLiteral("Выполнил:"), technician_);
  auto* gas = new QHBoxLayout;
  gas->addWidget(cylinder_.gas);
  gas->addWidget(unit_);
  form->addRow(QStringLiteral("Баллон, концентрация:"), gas);
  form->addRow(QStringLiteral("Партия баллона:"), LotRow(cylinder_));
  form->addRow(QStringLiteral("Годен до:"), cylinder_.expires);
  form->addRow(QStringLiteral("Показание должно дойти до:"), reach_);
  form->addRow(QString(), checkAlarm_);
  form->addRow(QStringLiteral("За время от подачи газа:"), timeLimit_);
  form->addRow(QStringLiteral("Возврат после снятия газа за:"), recoveryLimit_);
  form->addRow(QStringLiteral("Стабильно в пределах ±"), band_);
  form->addRow(QStringLiteral("Интервал бамп-тестов:"), interval_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cancel);
  buttons->addStretch();
  buttons->addWidget(start_);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(
      QStringLiteral("Ничего не записывается в прибор: только читаются параметры и показания."),
      page));
  layout->addLayout(form);
  layout->addWidget(setupMessage_);
  layout->addStretch();
  layout->addLayout(buttons);
  return page;
}

// One page serves both the running test and its result. All the buttons are created here, and
// Refresh shows those that suit the phase.
QWidget* BumpWindow::BuildTestPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("BumpRun"));
  instruction_ = new QLabel(page);
  instruction_->setObjectName(QStringLiteral("LabelBumpInstruction"));
  instruction_->setWordWrap(true);
  reading_ = new QLabel(page);
  reading_->setObjectName(QStringLiteral("LabelBumpReading"));
  status_ = new QLabel(page);
  status_->setObjectName(QStringLiteral("LabelBumpStatus"));
  status_->setWordWrap(true);
  curveView_ = new BumpCurveView(page);
  verdict_ = new QLabel(page);
  verdict_->setObjectName(QStringLiteral("LabelBumpVerdict"));
  verdict_->setWordWrap(true);
  QFont large = verdict_->font();
  large.setBold(true);
  large.setPointSizeF(large.pointSizeF() * 1.3);
  verdict_->setFont(large);
  figures_ = new QTableWidget(0, 2, page);
  figures_->setObjectName(QStringLiteral("TableBumpFigures"));
  figures_->horizontalHeader()->setVisible(false);
  figures_->verticalHeader()->setVisible(false);
  figures_->horizontalHeader()->setStretchLastSection(true);
  figures_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // No scroll bar is needed because ShowFigures sets the table's height to that of its rows.
  figures_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  figures_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  gasOn_ = NewButton(page, QStringLiteral("ButtonBumpGasOn"), QStringLiteral("Газ подан"));
  gasOff_ = NewButton(page, QStringLiteral("ButtonBumpGasOff"), QStringLiteral("Газ снят"));
  abort_ = NewButton(page, QStringLiteral("ButtonBumpAbort"), QStringLiteral("Прервать"));
  calibrate_ = NewButton(page, QStringLiteral("ButtonBumpCalibrate"),
                         QStringLiteral("Калибровка с проверкой…"));
  again_ = NewButton(page, QStringLiteral("ButtonBumpAgain"), QStringLiteral("Новый тест"));
  QPushButton* close =
      NewButton(page, QStringLiteral("ButtonBumpClose"), QStringLiteral("Закрыть"));
  connect(gasOn_, &QPushButton::clicked, this, [this] { Guarded([this] { GasOnClicked(); }); });
  connect(gasOff_, &QPushButton::clicked, this, [this] { Guarded([this] { GasOffClicked(); }); });
  connect(abort_, &QPushButton::clicked, this, [this] { Guarded([this] { AbortClicked(); }); });
  // The callback may be unset, and the click then does nothing. It gets the channel and tag of the
  // plan that was tested, not what the setup fields say now.
  connect(calibrate_, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      if (panel_.calibrate) panel_.calibrate(plan_.channel, FromUtf8(plan_.tag));
    });
  });
  connect(again_, &QPushButton::clicked, this, [this] { Guarded([this] { ShowSetup({}); }); });
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(abort_);
  buttons->addStretch();
  buttons->addWidget(calibrate_);
  buttons->addWidget(again_);
  buttons->addWidget(gasOn_);
  buttons->addWidget(gasOff_);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(instruction_);
  layout->addWidget(reading_);
  layout->addWidget(status_);
  layout->addWidget(curveView_, 1);
  layout->addWidget(verdict_);
  layout->addWidget(figures_);
  layout->addLayout(buttons);
  return page;
}

void BumpWindow::ChooseChannel(int channel) {
  // Channels count from 1 and the list from 0, so channel 2 selects index 1. Outside Setup the
  // call is ignored, so the setup page keeps matching the test being run.
  if (phase_ == Phase::Setup) channel_->setCurrentIndex(channel - 1);
}

// Turns the page into a plan without touching the window's state. A missing tag is thrown as text
// meant for the technician; StartClicked lets it pass to the handler of the start button.
BumpPlan BumpWindow::PlanFromPage() const {
  BumpPlan plan;
  plan.channel = channel_->currentIndex() + 1;
  plan.tag = tag_->text().trimmed().toStdString();
  if (plan.tag.empty()) {
    throw std::runtime_error("Введите метку прибора: по ней ищут его записи.");
  }
  plan.technician = technician_->text().trimmed().toStdString();
  const Cylinder cylinder = CylinderFrom(cylinder_, QStringLiteral("Баллон"), true);
  plan.gasConcentration = cylinder.concentration;
  plan.gasLot = cylinder.lot;
  plan.gasLotNone = cylinder.lotNone;
  plan.gasExpires = cylinder.expires;
  plan.gasUnit = unit_->currentText().trimmed().toStdString();
  plan.reachShare = reach_->value() / 100.0;
  plan.checkAlarm = checkAlarm_->isChecked();
  plan.timeLimit = std::chrono::seconds(timeLimit_->value());
  plan.recoveryLimit = std::chrono::seconds(recoveryLimit_->value());
  plan.band = band_->value();
  plan.intervalDays = interval_->value();
  return plan;
}

// Nothing is read before every entry converts, the cylinder is in date and
// the records can be written: a test that cannot be kept is no proof.
void BumpWindow::StartClicked() {
  plan_ = PlanFromPage();
  const CheckResult fresh = CheckGasExpiry(ParseIsoDate(plan_.gasExpires), LocalToday());
  if (!fresh.passed) {
    throw std::runtime_error(QStringLiteral("Отказано: %1. Проверка не начата.")
                                 .arg(FromUtf8(fresh.reason))
                                 .toStdString());
  }
  try {
    // Called here just to learn whether the records can be opened; the result is not used.
    // GasOnClicked asks for the store again when there is a row to write.
    panel_.store();
  } catch (const std::exception& error) {
    throw std::runtime_error(QStringLiteral("Записи: %1. Проверка без записи невозможна.")
                                 .arg(QString::fromUtf8(error.what()))
                                 .toStdString());
  }
  setupMessage_->setText(QStringLiteral("Чтение параметров канала…"));
  // Prevents a second read while this one is pending. The button stays off through the whole test,
  // until ShowSetup turns it on again.
  start_->setEnabled(false);
  jobs_->Submit(DeviceJob::ReadParams(plan_.channel), [this](const JobAnswer& answer) {
    Guarded([this, &answer] { ParamsRead(answer); });
  });
}

// There are three outcomes: the line was lost, the device gave no parameters, or they came. The
// first two return to the setup page with the reason; the third starts the watch for a steady
// baseline.
void BumpWindow::ParamsRead(const JobAnswer& answer) {
  if (answer.Lost()) {
    ShowSetup(
        QStringLiteral("Связь с прибором: %1. Подключите прибор в главном окне.").arg(answer.lost));
    return;
  }
  // A result may be taken from the answer here because a lost line has been ruled out above.
  const DeviceJobResult& result = *answer.result;
  if (!result.params) {
    ShowSetup(QStringLiteral("Error: параметры канала не прочитаны: %1.")
                  .arg(FromUtf8(result.outcome.failure)));
    return;
  }
  block_ = DecodeParamBlock(*result.params);
  // Holds just what the chart needs while the baseline settles. GasOnClicked replaces it with the
  // full record once the store has accepted that.
  record_ = BumpRecord{};
  record_.gasConcentration = plan_.gasConcentration;
  record_.reachShare = plan_.reachShare;
  record_.timeLimitMs = plan_.timeLimit.count();
  record_.baselineBand = plan_.band;
  curve_ = BumpCurve{};
  // A baseline left from an earlier test would otherwise enable the gas button before this channel
  // has proved steady.
  steadyBaseline_.reset();
  hold_.Reset();
  phase_ = Phase::Baseline;
  instruction_->setText(
      QStringLiteral("Канал %1 «%2». Дождитесь стабильного показания без газа, затем подайте газ "
                     "%3 и нажмите «Газ подан».")
          .arg(plan_.channel)
          .arg(FromUtf8(block_.Name), WithUnit(plan_.gasConcentration, plan_.gasUnit)));
  reading_->setText(QStringLiteral("Показание: …"));
  status_->clear();
  verdict_->clear();
  figures_->setRowCount(0);
  curveView_->Show(record_);
  pages_->setCurrentIndex(1);
  // Started after the phase and the record are set, so that the first reading is judged as part of
  // the baseline.
  watch_->Start(plan_.channel);
  Refresh();
}

// The way back to the entries from a refused start, a failed read, a baseline given up or a
// finished test. Reading stops before the phase changes. It writes nothing to the store, so a test
// under way has to go through Finish instead.
void BumpWindow::ShowSetup(const QString& message) {
  watch_->Stop();
  jobs_->Forget();
  phase_ = Phase::Setup;
  setupMessage_->setText(message);
  start_->setEnabled(true);
  pages_->setCurrentIndex(0);
}

// A failed or non-finite reading is passed on as an empty value rather than dropped, so the
// baseline check and the curve both learn of it. In Setup and Done a reading changes nothing but
// its label.
void BumpWindow::ReadingCame() {
  const auto& latest = watch_->Latest();
  std::optional<double> value;
  if (latest && std::isfinite(latest->Concentration)) value = latest->Concentration;
  reading_->setText(
      QStringLiteral("Показание: %1").arg(value ? Number(*value) : QStringLiteral("Error")));
  if (phase_ == Phase::Baseline) {
    WatchBaseline(value);
  } else if (UnderWay()) {
    FollowCurve(value);
  }
}

void BumpWindow::WatchBaseline(const std::optional<double>& value) {
  const SteadinessRule rule{plan_.band, kBaselineWindow};
  const SteadinessCheck check =
      CheckSteadiness(watch_->Recent(rule.window), rule, UserDecimalSeparator());
  // Judge stands left of the && so that it runs for failed readings too. The value must be there
  // as well, because the next lines use it as the baseline.
  const bool steady = hold_.Judge(check, rule.band, Clock::now()) && value.has_value();
  // One reading that breaks the steadiness takes the baseline back, and Refresh then disables the
  // gas button until it is steady again.
  steadyBaseline_ = steady ? value : std::nullopt;
  status_->setText(steady ? QStringLiteral("Исходное показание стабильно: %1").arg(Number(*value))
                          : FromUtf8(check.reason));
  // The chart follows the latest reading, steady or not; the baseline of the test itself is fixed
  // in GasOnClicked.
  if (value) {
    record_.baseline = *value;
    curveView_->Show(record_);
  }
  Refresh();
}

// Measured on the steady clock, so a change of the computer's time during the test does not shift
// the curve. It has meaning once GasOnClicked has set applied_.
milliseconds BumpWindow::SinceApplied() const {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - applied_);
}

// The curve as far as it got, its peak as the judgement will take it.
void BumpWindow::ShowCurveSoFar() {
  // Of the analysis just the peak is taken over here; the verdict waits until Finish.
  TakeCurve(record_, curve_);
  record_.peak = AnalyseBump(rule_, curve_, UserDecimalSeparator()).peak;
  curveView_->Show(record_);
}

// Adds the reading to the curve, redraws it and then decides whether the phase is over. Readings
// go on being recorded in AwaitingRemoval, so the curve has no hole while the technician takes the
// gas off.
void BumpWindow::FollowCurve(const std::optional<double>& value) {
  curve_.points.push_back({SinceApplied(), value});
  ShowCurveSoFar();
  status_->setText(QStringLiteral("Пик: %1").arg(Number(record_.peak)));
  // The exposure ends at the time limit or earlier at a plateau. Limits are noticed when a reading
  // comes: with a limit of 60 s and readings at 59.5 s and 60.5 s, the second one asks for the gas
  // to be removed.
  if (phase_ == Phase::Exposed &&
      (SinceApplied() >= rule_.timeLimit ||
       AtPlateau(curve_.points, rule_.gasConcentration, curve_.baseline.value))) {
    phase_ = Phase::AwaitingRemoval;
    instruction_->setText(QStringLiteral("Снимите газ и нажмите «Газ снят»."));
  } else if (phase_ == Phase::Recovering) {
    const auto sinceRemoved = std::chrono::duration_cast<milliseconds>(Clock::now() - removed_);
    // A failed poll cannot count as a return to the baseline, but it can still end the wait
    // through the recovery limit.
    const bool back = value && WithinBand(*value, curve_.baseline.value, curve_.baseline.band);
    if (back || sinceRemoved >= rule_.recoveryLimit) {
      // No reason is given because the test ran its course; a slow recovery is left to the
      // analysis. Finish has already refreshed the buttons, hence the return.
      Finish(std::nullopt);
      return;
    }
  }
  Refresh();
}

// The row is written before the gas counts as on: a test the store refuses
// does not start, and one the program does not live to finish stays
// "прервано".
void BumpWindow::GasOnClicked() {
  // Refresh disables the button in these cases; the test here also guards the dereference of
  // steadyBaseline_ below.
  if (phase_ != Phase::Baseline || !steadyBaseline_) return;
  curve_ = BumpCurve{};
  // Freezes the last steady reading with the entered band. The rule takes its baseline from here,
  // so this has to come first.
  curve_.baseline = {*steadyBaseline_, plan_.band};
  rule_ = RuleOf(plan_, block_, curve_.baseline.value);
  BumpRecord record = BeginningRecord(plan_, block_, rule_, curve_.baseline,
                                      Iso8601Local(std::chrono::system_clock::now(), false),
                                      "zorit-panel", ZORIT_VERSION);
  try {
    // If this throws, the phase stays Baseline and the technician can click again; curve and rule
    // are then built afresh.
    record.id = panel_.store().BeginBump(record);
  } catch (const std::exception& error) {
    ShowError(QStringLiteral("Бамп-тест не начат: запись не создана: %1")
                  .arg(QString::fromUtf8(error.what())));
    return;
  }
  record_ = std::move(record);
  // Zero of the time axis, set once the row exists, so the time spent writing it does not count
  // towards the limit.
  applied_ = Clock::now();
  phase_ = Phase::Exposed;
  instruction_->setText(
      QStringLiteral("Газ подан. Держите газ до конца (не дольше %1 с), затем снимите его и "
                     "нажмите «Газ снят».")
          .arg(plan_.timeLimit.count() / 1000));
  curveView_->Show(record_);
  Refresh();
}

void BumpWindow::GasOffClicked() {
  // Removal is accepted during the exposure as well, before the plateau or the limit has been
  // reached.
  if (phase_ != Phase::Exposed && phase_ != Phase::AwaitingRemoval) return;
  // The removal is kept twice: as an offset from gas on for the curve and the record, and as a
  // clock time from which FollowCurve counts the recovery limit.
  curve_.removedAt = SinceApplied();
  removed_ = Clock::now();
  phase_ = Phase::Recovering;
  instruction_->setText(QStringLiteral("Газ снят. Ждём возврата показания к исходному %1 ± %2.")
                            .arg(Number(curve_.baseline.value), Number(curve_.baseline.band)));
  ShowCurveSoFar();
  Refresh();
}

// During the baseline no row has been written, so the window returns to the setup page without
// asking. Once the gas is on, stopping leaves a record behind and needs a confirmation.
void BumpWindow::AbortClicked() {
  if (phase_ == Phase::Baseline) {
    ShowSetup({});
    return;
  }
  if (!UnderWay()) return;
  AskThenRun(*this, QStringLiteral("Бамп-тест"),
             QStringLiteral("Прервать бамп-тест? В записях он останется как «прервано»."), [this] {
               // The test may have ended by itself while the question was open, so the phase is
               // checked again; otherwise a finished record would be completed a second time.
               if (UnderWay()) Finish(std::string("остановлен вручную"));
             });
}

// A test under way keeps its curve and ends with the reason in its record. During the baseline
// there is nothing to record, and in Setup or Done the loss is ignored.
void BumpWindow::LineLost(const QString& why) {
  if (UnderWay()) {
    Finish(QStringLiteral("линия оборвана (%1)").arg(why).toStdString());
    return;
  }
  if (phase_ == Phase::Baseline) ShowSetup(QStringLiteral("Error: %1").arg(why));
}

// True from the moment GasOnClicked has begun a row until Finish completes it, so each way out of
// the window can ask here whether a record is still open.
bool BumpWindow::UnderWay() const {
  return phase_ == Phase::Exposed || phase_ == Phase::AwaitingRemoval ||
         phase_ == Phase::Recovering;
}

// Ends a test under way for any cause: stoppedWhy is empty when it ran its course and otherwise
// says what broke it off. Reading stops first, so the curve no longer grows while it is judged.
void BumpWindow::Finish(const std::optional<std::string>& stoppedWhy) {
  watch_->Stop();
  jobs_->Forget();
  const BumpResult result = AnalyseBump(rule_, curve_, UserDecimalSeparator());
  CompleteRecord(record_, curve_, result, stoppedWhy);
  // Set before the store is called. If saving fails the test still counts as over, and closing the
  // window does not finish it again.
  phase_ = Phase::Done;
  QString unsaved;
  try {
    panel_.store().CompleteBump(record_);
  } catch (const std::exception& error) {
    // The failure is held back and shown beside the verdict, so the technician still sees the
    // result of a test that could not be saved.
    unsaved = QStringLiteral(" Запись не сохранена: %1").arg(QString::fromUtf8(error.what()));
  }
  curveView_->Show(record_);
  ShowFigures(result);
  ShowVerdict();
  // Replaces the running peak text, and clears the line when the record was saved.
  status_->setText(unsaved.trimmed());
  Refresh();
}

// Reads the result and reason from record_, so CompleteRecord must have run before it.
void BumpWindow::ShowVerdict() {
  const QString result = QString::fromUtf8(BumpResultText(record_));
  verdict_->setText(
      record_.reason.empty()
          ? QStringLiteral("Результат: %1").arg(result)
          : QStringLiteral("Результат: %1. %2").arg(result, FromUtf8(record_.reason)));
  QPalette palette = verdict_->palette();
  // Green is kept for a pass; a failed test and one broken off are both red.
  palette.setColor(QPalette::WindowText, record_.result == kBumpPassedKey
                                             ? QColor(0x1E, 0x7B, 0x34)
                                             : QColor(0xB0, 0x20, 0x20));
  verdict_->setPalette(palette);
  QString about = QStringLiteral("Канал %1 «%2», метка %3, газ %4.")
                      .arg(record_.channel)
                      .arg(FromUtf8(record_.channelName), FromUtf8(record_.tag),
                           WithUnit(record_.gasConcentration, record_.gasUnit));
  // A test that was broken off proves nothing about the sensor, so the advice appears after a
  // failure alone. Refresh offers the calibration button on the same condition.
  if (record_.result == kBumpFailedKey) {
    about +=
        QStringLiteral(" Канал не прошёл проверку газом: откалибруйте его или замените датчик.");
  }
  instruction_->setText(about);
}

// Most figures come from the completed record; the time to the required share is taken from the
// analysis result. A dash stands for a moment that did not come, while an alarm row without a
// threshold says that it was not checked.
void BumpWindow::ShowFigures(const BumpResult& result) {
  const std::vector<std::pair<QString, QString>> rows = {
      {QStringLiteral("Исходное"),
       QStringLiteral("%1 ± %2").arg(Number(record_.baseline), Number(record_.baselineBand))},
      {QStringLiteral("Пик"), Number(record_.peak)},
      {QStringLiteral("t50"), Seconds(record_.t50)},
      {QStringLiteral("t90"), Seconds(record_.t90)},
      {QStringLiteral("До %1 % газа").arg(std::lround(record_.reachShare * 100.0)),
       Seconds(result.reachedAfter)},
      {QStringLiteral("До порога %1").arg(Number(record_.alarmThreshold)),
       record_.alarmThreshold ? Seconds(record_.alarm) : QStringLiteral("не проверялся")},
      {QStringLiteral("Возврат"), Seconds(record_.recovery)},
  };
  // The rows must exist first, as setItem ignores a cell outside the table. The table takes
  // ownership of the items.
  figures_->setRowCount(static_cast<int>(rows.size()));
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    figures_->setItem(row, 0, new QTableWidgetItem(rows[static_cast<std::size_t>(row)].first));
    figures_->setItem(row, 1, new QTableWidgetItem(rows[static_cast<std::size_t>(row)].second));
  }
  figures_->resizeColumnToContents(0);
  // Every figure in sight: the table as tall as its rows.
  figures_->resizeRowsToContents();
  // Needs the row heights settled by the call above. Seven rows of 24 pixels with a frame of 1
  // give 7 * 24 + 2 = 170.
  figures_->setFixedHeight(figures_->verticalHeader()->length() + 2 * figures_->frameWidth());
}

// Call it after any change to phase_, steadyBaseline_ or the result, since the buttons do not
// follow these by themselves. While recovering, the gas-off button stays in sight but disabled,
// and the abort button remains until the test is done.
void BumpWindow::Refresh() {
  const bool done = phase_ == Phase::Done;
  gasOn_->setVisible(phase_ == Phase::Baseline);
  gasOn_->setEnabled(phase_ == Phase::Baseline && steadyBaseline_.has_value());
  gasOff_->setVisible(phase_ == Phase::Exposed || phase_ == Phase::AwaitingRemoval ||
                      phase_ == Phase::Recovering);
  gasOff_->setEnabled(phase_ == Phase::Exposed || phase_ == Phase::AwaitingRemoval);
  abort_->setVisible(!done);
  calibrate_->setVisible(done && record_.result == kBumpFailedKey);
  again_->setVisible(done);
}

}  // namespace zorit::ui
