/*
 * Runs one calibration as a page of the guide, from watching the reading to a saved verdict.
 * ReadingCame drives the page as readings arrive; a click goes through Send and SendConfirmed,
 * BeforeRead reads the block and opens the row, CommandAnswered checks the new point, and Settled
 * ends in Pass or Fail. A failed point may be written back, starting from RestoreClicked. phase_
 * decides which events count, record_ holds the row in progress, and state_ carries the block and
 * the zero's result from step to step.
 */
#include "app/calibration/guide_step.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app/calibration/confirmation.h"
#include "app/calibration/device_jobs.h"
#include "app/calibration/guide_state.h"
#include "app/calibration/reading_watch.h"
#include "app/support/decimal_separator.h"
#include "app/support/error_box.h"
#include "calibration_checks/calibration_checks.h"
#include "calibration_checks/check_texts.h"
#include "calibration_checks/step_record.h"
#include "device/measurement_csv.h"
#include "link/exchange_record.h"

namespace zorit::ui {
namespace {

using Clock = std::chrono::steady_clock;

// How long the reading may take to settle after the command, beyond the
// steadiness window itself, before the step fails.
constexpr std::chrono::minutes kSettleLimit{2};
// How often a restore waiting for a lost line looks whether it is back.
constexpr std::chrono::milliseconds kLineBackLook{500};

struct StepTexts {
  const char* name;  // Calibration::name
  const char* title;
  const char* button;
  const char* instruction;
};

constexpr StepTexts kStepTexts[] = {
    {"zero", "Ноль", "Калибровать ноль",
     "Подайте на датчик нулевой газ и дождитесь, пока показание установится."},
    {"value", "Калибровка по значению", "Калибровать по значению",
     "Подайте на датчик поверочный газ из баллона и дождитесь, пока показание установится."},
    {"value2", "Калибровка по значению 2", "Калибровать по значению 2",
     "Подайте на датчик поверочный газ из второго баллона и дождитесь, пока показание "
     "установится."},
};

// The search result is dereferenced as it is, so a calibration given to a GuideStep must have its
// row in kStepTexts.
const StepTexts& TextsOf(const Calibration& calibration) {
  return *std::find_if(std::begin(kStepTexts), std::end(kStepTexts), [&](const StepTexts& texts) {
    return std::string_view(texts.name) == calibration.name;
  });
}

// Two decimals in the default locale's format, for display only: 49.6 shows as 49,60 where the
// comma is used, while the record keeps the full value.
QString Number(double value) {
  return QLocale().toString(value, 'f', 2);
}

QString FromUtf8(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

GuideStep::GuideStep(const Calibration& calibration, GuideState& state, DeviceJobs& jobs,
                     QWidget* parent)
    : QWidget(parent),
      calibration_(calibration),
      state_(state),
      jobs_(jobs),
      watch_(new ReadingWatch(jobs, this)),
      lineBack_(new QTimer(this)) {
  setObjectName(ObjectName("GuideStep"));
  BuildPage();
  lineBack_->setInterval(kLineBackLook);
  connect(lineBack_, &QTimer::timeout, this, [this] { Guarded([this] { Refresh(); }); });
  connect(watch_, &ReadingWatch::Read, this, [this] { Guarded([this] { ReadingCame(); }); });
  connect(watch_, &ReadingWatch::Lost, this, [this](const QString& why) {
    Guarded([&] {
      if (phase_ == Phase::Settling) {
        // The new point was never checked: the one before is offered back
        // once the line is.
        Fail(why.toStdString() + ": новая точка не проверена", true);
      } else {
        Stop(QStringLiteral("Связь с прибором: %1. Подключите прибор в главном окне и нажмите "
                            "«Повторить».")
                 .arg(why));
      }
    });
  });
}

// A window closed in the middle of a step still gets its open row saved. The guard is there
// because an exception leaving a destructor would end the program.
GuideStep::~GuideStep() {
  Guarded([this] { Leave(); });
}

// The zero step's button becomes "ButtonGuideCalibrate_zero", which keeps it apart from the same
// button on the other steps' pages.
QString GuideStep::ObjectName(const char* role) const {
  return QString::fromUtf8(role) + QStringLiteral("_") + QString::fromUtf8(calibration_.name);
}

void GuideStep::BuildPage() {
  const StepTexts& texts = TextsOf(calibration_);
  auto* title = new QLabel(QStringLiteral("<b>%1</b>").arg(QString::fromUtf8(texts.title)), this);
  counter_ = new QLabel(this);
  counter_->setObjectName(ObjectName("LabelGuideStepCounter"));
  instruction_ = new QLabel(this);
  instruction_->setWordWrap(true);
  reading_ = new QLabel(this);
  reading_->setObjectName(ObjectName("LabelGuideReading"));
  steadiness_ = new QLabel(this);
  steadiness_->setObjectName(ObjectName("LabelGuideSteadiness"));
  status_ = new QLabel(this);
  status_->setObjectName(ObjectName("LabelGuideStatus"));
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  calibrate_ = new QPushButton(QString::fromUtf8(texts.button), this);
  calibrate_->setObjectName(ObjectName("ButtonGuideCalibrate"));
  override_ = new QPushButton(QStringLiteral("Без стабильности…"), this);
  override_->setObjectName(ObjectName("ButtonGuideOverride"));
  restore_ = new QPushButton(QStringLiteral("Вернуть прежнюю точку"), this);
  restore_->setObjectName(ObjectName("ButtonGuideRestore"));
  retry_ = new QPushButton(QStringLiteral("Повторить"), this);
  retry_->setObjectName(ObjectName("ButtonGuideRetry"));
  next_ = new QPushButton(QStringLiteral("Далее"), this);
  next_->setObjectName(ObjectName("ButtonGuideNext"));
  back_ = new QPushButton(QStringLiteral("Назад"), this);
  back_->setObjectName(ObjectName("ButtonGuideBack"));
  cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
  cancel_->setObjectName(ObjectName("ButtonGuideCancel"));

  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {calibrate_, override_, restore_, retry_}) {
    buttons->addWidget(button);
  }
  buttons->addStretch();
  auto* pages = new QHBoxLayout;
  pages->addWidget(cancel_);
  pages->addStretch();
  pages->addWidget(back_);
  pages->addWidget(next_);
  auto* heading = new QHBoxLayout;
  heading->addWidget(title);
  heading->addStretch();
  heading->addWidget(counter_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(heading);
  layout->addWidget(instruction_);
  layout->addWidget(reading_);
  layout->addWidget(steadiness_);
  layout->addLayout(buttons);
  layout->addWidget(status_, 1, Qt::AlignTop);
  layout->addLayout(pages);

  // The handlers run inside the guard because an exception must not pass through Qt's event loop.
  // Cancel, connected below, is only a signal passed on: the step changes nothing of its own on
  // that click.
  const auto bind = [this](QPushButton* button, void (GuideStep::*handler)()) {
    connect(button, &QPushButton::clicked, this,
            [this, handler] { Guarded([&] { (this->*handler)(); }); });
  };
  bind(calibrate_, &GuideStep::CalibrateClicked);
  bind(override_, &GuideStep::OverrideClicked);
  bind(restore_, &GuideStep::RestoreClicked);
  bind(retry_, &GuideStep::RetryClicked);
  bind(next_, &GuideStep::NextClicked);
  bind(back_, &GuideStep::BackClicked);
  connect(cancel_, &QPushButton::clicked, this, &GuideStep::Cancel);
}

void GuideStep::SetPosition(int page, int pages) {
  counter_->setText(QStringLiteral("Шаг %1 из %2").arg(page).arg(pages));
}

// Null stands for the zero step; Send and BeforeRead then skip the expiry and cylinder checks.
const Cylinder* GuideStep::Gas() const {
  if (calibration_.kind == CalValue().kind) return &state_.setup.span;
  if (calibration_.kind == CalValue2().kind) return &state_.setup.span2;
  return nullptr;
}

const Cylinder& GuideStep::CylinderUsed() const {
  const Cylinder* gas = Gas();
  return gas != nullptr ? *gas : state_.setup.zero;
}

double GuideStep::GasConcentration() const {
  const Cylinder* gas = Gas();
  return gas != nullptr ? gas->concentration : 0.0;
}

// Starts the step afresh, on a first visit and on a retry alike. An open row must be saved before
// the call, since record_ is dropped here unsaved. Clearing before_ also ends the chance to
// restore the point of an earlier try.
void GuideStep::Enter() {
  const Cylinder& gas = CylinderUsed();
  QString instruction = QString::fromUtf8(TextsOf(calibration_).instruction);
  // The parts make one sentence: zero gas with neither lot nor expiry ends the instruction with "
  // Нулевой газ, без номера партии."
  instruction += Gas() != nullptr ? QStringLiteral(" Баллон: %1").arg(Number(gas.concentration))
                                  : QStringLiteral(" Нулевой газ");
  instruction += gas.lotNone ? QStringLiteral(", без номера партии")
                             : QStringLiteral(", партия %1").arg(FromUtf8(gas.lot));
  if (!gas.expires.empty()) {
    instruction += QStringLiteral(", годен до %1").arg(FromUtf8(gas.expires));
  }
  instruction += QStringLiteral(".");
  instruction_->setText(instruction);
  phase_ = Phase::Watching;
  steady_ = false;
  hold_.Reset();
  offGas_.clear();
  failure_.clear();
  lineBack_->stop();
  record_.reset();
  before_.reset();
  canRestore_ = false;
  Say(QString());
  reading_->setText(QStringLiteral("Показание: …"));
  steadiness_->setText(QString());
  watch_->Start(state_.setup.channel);
  Refresh();
}

// The watch and the pending answers go first, so that nothing calls back into the step while its
// row is being closed. A row whose command may have gone is then failed without offering a
// restore, as the page is being left. A second call finds record_ empty and writes nothing.
void GuideStep::Leave() {
  watch_->Stop();
  lineBack_->stop();
  jobs_.Forget();
  if (phase_ == Phase::Settling || (phase_ == Phase::Sending && Begun())) {
    Fail("калибровка прервана до проверки показания после команды", false);
  }
  Record();
  // A step left before its command has nothing to record.
  if (!Begun()) record_.reset();
}

// What a reading means depends on the phase: while watching it opens or bars the buttons, while
// settling it is a candidate for the as-left value, and while sending it only keeps the labels and
// the steadiness current.
void GuideStep::ReadingCame() {
  const auto& latest = watch_->Latest();
  reading_->setText(QStringLiteral("Показание: %1")
                        .arg(latest ? Number(latest->Concentration) : QStringLiteral("Error")));
  const SteadinessRule& rule = state_.setup.rule;
  const SteadinessCheck check =
      CheckSteadiness(watch_->Recent(rule.window), rule, UserDecimalSeparator());
  // The buttons go by hold_'s verdict, which is carried from reading to reading until Enter resets
  // it; settling below goes by this one check alone.
  steady_ = hold_.Judge(check, rule.band, Clock::now());
  steadiness_->setText(steady_ ? QStringLiteral("Стабильно")
                               : QString::fromStdString(check.reason));
  // Judged anew with each reading, and only while watching. Without a valid latest reading it
  // stays empty, so then steady_ alone decides whether the command may go.
  offGas_.clear();
  if (latest && phase_ == Phase::Watching) {
    const CheckResult fits =
        CheckReadingFitsGas(calibration_, latest->Concentration, GasConcentration(),
                            DecodeParamBlock(state_.block), UserDecimalSeparator());
    if (!fits.passed) offGas_ = FromUtf8(fits.reason);
  }
  if (phase_ == Phase::Watching) Say(offGas_);
  if (phase_ == Phase::Settling) {
    if (check.passed && check.newest) {
      Settled(*check.newest);
      return;
    }
    // The window is added because the new readings need that long to fill it: with a window of 30
    // s the step fails once more than 150 s have passed. The limit is looked at only when a
    // reading comes in.
    if (Clock::now() - settlingSince_ > kSettleLimit + rule.window) {
      Fail(check_texts::AsLeftNotSteady(
               DescribeSteadiness(check.steadiness, rule, UserDecimalSeparator())),
           true);
      return;
    }
  }
  Refresh();
}

// Turns phase_ and the flags into the state of the buttons, so call it after changing them. While
// watching, exactly one of calibrate and override is enabled: the first when the reading is steady
// and fits the gas, the second otherwise. The override's label speaks of the gas only for a steady
// reading that does not fit; when both are unmet it speaks of steadiness.
void GuideStep::Refresh() {
  const bool watching = phase_ == Phase::Watching;
  const bool fits = offGas_.isEmpty();
  calibrate_->setEnabled(watching && steady_ && fits);
  override_->setEnabled(watching && !(steady_ && fits));
  override_->setText(!steady_ || fits ? QStringLiteral("Без стабильности…")
                                      : QStringLiteral("Газ не соответствует…"));
  // The point before goes back once the line does, after a line lost while
  // settling.
  restore_->setVisible(phase_ == Phase::Failed && canRestore_);
  restore_->setEnabled(jobs_.PortOpen());
  // The timer runs only while a restore is on offer and the port is closed. Its ticks come back to
  // this method, which enables the button and stops the timer once the port is open.
  if (phase_ == Phase::Failed && canRestore_ && !jobs_.PortOpen()) {
    lineBack_->start();
  } else {
    lineBack_->stop();
  }
  back_->setVisible(!state_.commandSent);
  back_->setEnabled(!state_.commandSent && (watching || phase_ == Phase::Stopped));
  retry_->setVisible(phase_ == Phase::Failed || phase_ == Phase::Stopped);
  // Leaving now would close the row as interrupted, so Next waits until the command has an
  // outcome.
  next_->setEnabled(phase_ != Phase::Sending && phase_ != Phase::Settling);
  next_->setText(watching || phase_ == Phase::Stopped ? QStringLiteral("Пропустить")
                                                      : QStringLiteral("Далее"));
}

void GuideStep::Say(const QString& text) {
  status_->setText(text);
}

void GuideStep::CalibrateClicked() {
  if (phase_ == Phase::Watching && steady_ && offGas_.isEmpty()) {
    Send({});
  }
}

// Whatever is not met is named in the question and marked in the record.
void GuideStep::OverrideClicked() {
  // Fixed at the click and carried into the answer: what the question names is what the record
  // marks, even if the reading steadies while the box is open. With both unmet, the question gives
  // both reasons and both marks.
  const Overrides overrides{!steady_, !offGas_.isEmpty()};
  QStringList unmet;
  if (overrides.steadiness) {
    unmet << QStringLiteral("показание не установилось (%1)").arg(steadiness_->text());
  }
  if (overrides.gasFit) unmet << offGas_;
  QStringList marked;
  if (overrides.steadiness) marked << QStringLiteral("стабильность не соблюдена");
  if (overrides.gasFit) marked << QStringLiteral("показание не соответствовало газу");
  AskThenRun(*this, QStringLiteral("Калибровка с проверкой"),
             QStringLiteral("%1. Калибровать всё равно? В записи будет отмечено: %2.")
                 .arg(unmet.join(QStringLiteral("; ")), marked.join(QStringLiteral(", "))),
             [this, overrides] {
               // The box does not stop the event loop, so the line may have been lost before the
               // answer; a "Yes" then sends nothing.
               if (phase_ == Phase::Watching) Send(overrides);
             });
}

void GuideStep::BackClicked() {
  if (state_.commandSent) return;
  Leave();
  emit Back();
}

// The checks that need nothing from the device come first: a refused step
// has sent nothing.
void GuideStep::Send(Overrides overrides) {
  const char separator = UserDecimalSeparator();
  if (const Cylinder* gas = Gas()) {
    const CheckResult expiry = CheckGasExpiry(ParseIsoDate(gas->expires), LocalToday());
    if (!expiry.passed) return Refuse(FromUtf8(expiry.reason));
    const CheckResult cylinder =
        CheckCylinder(calibration_, gas->concentration, DecodeParamBlock(state_.block), separator);
    if (!cylinder.passed) return Refuse(FromUtf8(cylinder.reason));
  }
  // Asked after the refusals above, so nobody has to confirm a span without zero for a cylinder
  // already known to be unfit. A "Yes" goes straight to SendConfirmed with the mark set, without
  // repeating the earlier checks.
  const CheckResult zero = CheckZeroBeforeSpan(calibration_, state_.zeroDone, false);
  if (!zero.passed) {
    AskThenRun(*this, QStringLiteral("Калибровка с проверкой"),
               QStringLiteral("%1. Калибровать без нуля? В записи это будет отмечено.")
                   .arg(FromUtf8(zero.reason)),
               [this, overrides] {
                 if (phase_ == Phase::Watching) SendConfirmed(overrides, true);
               });
    return;
  }
  SendConfirmed(overrides, false);
}

// Fills the record in memory only: its id stays 0 until BeforeRead has it stored. Steadiness is
// computed again here, so the recorded drift is that of the readings held at sending, after any
// question was answered.
void GuideStep::SendConfirmed(Overrides overrides, bool withoutZero) {
  const GuideSetup& setup = state_.setup;
  const SteadinessRule& rule = setup.rule;
  const SteadinessCheck steadiness =
      CheckSteadiness(watch_->Recent(rule.window), rule, UserDecimalSeparator());
  CalibrationRecord record;
  record.tag = setup.tag;
  record.channel = setup.channel;
  record.kind = calibration_.name;
  record.gasConcentration = GasConcentration();
  const Cylinder& gas = CylinderUsed();
  record.gasLot = gas.lot;
  record.gasLotNone = gas.lotNone;
  record.gasExpires = gas.expires;
  record.technician = setup.technician;
  record.session = state_.session;
  record.intervalMonths = setup.intervalMonths;
  record.gasFitOverridden = overrides.gasFit;
  record.steadinessBand = rule.band;
  record.steadinessWindowMs = rule.window.count();
  record.steadinessDrift = steadiness.steadiness.drift;
  record.steadinessOverridden = overrides.steadiness;
  record.spanWithoutZeroConfirmed = withoutZero;
  if (const auto& latest = watch_->Latest()) record.asFound = latest->Concentration;
  // Fixed before the command and kept with the record: Settled judges the as-left reading by this
  // figure.
  record.tolerance =
      AsLeftTolerance(calibration_, record.gasConcentration, setup.tolerancePercent, rule.band);
  record.program = "zorit-panel";
  record.version = ZORIT_VERSION;
  record_ = std::move(record);
  // This phase disables calibrate, override and Next, so a second click cannot queue a second
  // command.
  phase_ = Phase::Sending;
  Say(QStringLiteral("Чтение параметров канала перед командой…"));
  Refresh();
  jobs_.Submit(DeviceJob::ReadParams(setup.channel),
               [this](const JobAnswer& answer) { BeforeRead(answer); });
}

// The block read just before the command: what a failed point is undone
// with, and the parameter the cylinder must match as the device holds it now.
void GuideStep::BeforeRead(const JobAnswer& answer) {
  // Up to the call of begin, every way out drops record_, as nothing was sent and no row exists. A
  // lost line stops the page, while a read that failed on an open port returns to watching, where
  // the button can be pressed again.
  if (answer.Lost()) {
    record_.reset();
    return Stop(QStringLiteral("Связь с прибором: %1. Команда не отправлена.").arg(answer.lost));
  }
  const DeviceJobResult& result = *answer.result;
  if (!result.params) {
    record_.reset();
    phase_ = Phase::Watching;
    Say(QStringLiteral("Команда не отправлена: %1.").arg(FromUtf8(result.outcome.failure)));
    return Refresh();
  }
  state_.block = *result.params;
  const ParamBlock before = DecodeParamBlock(*result.params);
  if (const Cylinder* gas = Gas()) {
    const CheckResult cylinder =
        CheckCylinder(calibration_, gas->concentration, before, UserDecimalSeparator());
    if (!cylinder.passed) {
      record_.reset();
      phase_ = Phase::Watching;
      return Refuse(FromUtf8(cylinder.reason));
    }
  }
  // CommandAnswered compares the new point with this block, and Fail offers a restore only when it
  // is there.
  before_ = *result.params;
  record_->time = Iso8601Local(std::chrono::system_clock::now(), false);
  RecordBlockBefore(*record_, calibration_, before);
  // No command without its record: the row goes first.
  try {
    state_.begin(*record_);
  } catch (const std::exception& error) {
    record_.reset();
    phase_ = Phase::Watching;
    return Refuse(
        QStringLiteral("запись калибровки невозможна: %1").arg(QString::fromUtf8(error.what())));
  }
  Say(QStringLiteral("Команда отправлена, чтение новой точки…"));
  state_.commandSent = true;
  Refresh();
  jobs_.Submit(DeviceJob::Calibrate(state_.setup.channel, calibration_),
               [this](const JobAnswer& answer) { CommandAnswered(answer); });
}

// Sorts the answers by what may have happened to the device. A command dropped unsent has its row
// withdrawn. One lost after it may have run, or not accepted, fails with no restore offered. One
// accepted whose block could not be read back, or whose new point is wrong, fails with a restore,
// since the old point may be gone. Anything else goes on to settling.
void GuideStep::CommandAnswered(const JobAnswer& answer) {
  const DeviceJobResult& result = *answer.result;
  if (answer.Lost()) {
    // Dropped unsent: nothing happened to the device, nothing to record.
    if (result.cancelled) {
      Withdraw();
      record_.reset();
      return Stop(QStringLiteral("Связь с прибором: %1. Команда не отправлена.").arg(answer.lost));
    }
    Fail(answer.lost.toStdString(), false);
    return;
  }
  if (!result.outcome.Ok()) {
    Fail("команда не принята: " + result.outcome.failure, false);
    return;
  }
  // Told before the point is judged, and with no block when the read back failed, so the parameter
  // table does not go on showing the old point as known.
  if (state_.pointChanged) state_.pointChanged(calibration_, result.params);
  if (!result.params) {
    // The read back is the job's last exchange; the job's own status is
    // the command's.
    Fail(check_texts::ReadBackFailed(DescribeOutcome(result.outcome.exchanges.back().record)),
         true);
    return;
  }
  state_.block = *result.params;
  const ParamBlock after = DecodeParamBlock(*result.params);
  // Recorded before the check, so the row of a rejected point also shows what the device came to
  // hold.
  RecordBlockAfter(*record_, calibration_, after, state_.earlier(calibration_.name));
  const CheckResult point = CheckNewPoint(calibration_, DecodeParamBlock(*before_), after);
  if (!point.passed) {
    Fail(point.reason, true);
    return;
  }
  phase_ = Phase::Settling;
  settlingSince_ = Clock::now();
  // Readings from before the command could fill the steadiness window and pass the old value off
  // as the as-left one.
  watch_->Forget();
  Say(QStringLiteral("Точка принята. Ожидание установившегося показания…"));
  Refresh();
}

// The value is put in the record before it is judged, so a failed row keeps it too. The tolerance
// comes before the sensitivity grade: when both are bad, the reason given is the tolerance.
void GuideStep::Settled(double asLeft) {
  record_->asLeft = asLeft;
  const char separator = UserDecimalSeparator();
  const CheckResult check =
      CheckAsLeft(asLeft, record_->gasConcentration, record_->tolerance, separator);
  if (!check.passed) {
    Fail(check.reason, true);
    return;
  }
  const CheckResult grade =
      CheckSensitivityGrade(record_->sensitivityVsFirst, record_->sensitivityGrade, separator);
  if (!grade.passed) {
    Fail(grade.reason, true);
    return;
  }
  Pass();
}

// The order matters twice. Record does nothing while the phase is Settling, so the phase changes
// first; and Record lets go of record_, so the message that reads its figures comes before. A
// reading of 49.6 for gas of 50 with tolerance 5 shows as "49,60 в пределах 50,00 ± 5,00" where
// the comma is used.
void GuideStep::Pass() {
  record_->passed = true;
  record_->reason.clear();
  phase_ = Phase::Passed;
  if (calibration_.kind == CalZero().kind) state_.zeroDone = true;
  Say(QStringLiteral("Шаг выполнен: показание %1 в пределах %2 ± %3.")
          .arg(Number(*record_->asLeft), Number(record_->gasConcentration),
               Number(record_->tolerance)));
  Record();
  Refresh();
}

// Only the message and the buttons change here: a caller that has left the watching phase must set
// it back first, as BeforeRead does.
void GuideStep::Refuse(const QString& reason) {
  Say(QStringLiteral("Отказано: %1. Ничего не отправлено.").arg(reason));
  Refresh();
}

// Ends the watch without a verdict on the step. Only Enter starts the watch again, which is what
// the retry button leads to.
void GuideStep::Stop(const QString& message) {
  watch_->Stop();
  phase_ = Phase::Stopped;
  // A reading from before the stop is no reading of the device now.
  reading_->setText(QStringLiteral("Показание: —"));
  steadiness_->clear();
  Say(message);
  Refresh();
}

// The phase is set before the row is written, because Record turns away a step still sending or
// settling. failure_ is set before it too, so an error from the store is added to the reason
// instead of replacing it. The caller's canRestore is not enough alone: without a block in before_
// there is nothing to write back.
void GuideStep::Fail(const std::string& reason, bool canRestore) {
  watch_->Stop();
  phase_ = Phase::Failed;
  canRestore_ = canRestore && before_.has_value();
  if (record_) MarkFailed(*record_, reason);
  // This also takes back a zero that passed earlier in the guide, so a span step that follows no
  // longer counts on it.
  if (calibration_.kind == CalZero().kind) state_.zeroDone = false;
  reading_->setText(QStringLiteral("Показание: —"));
  steadiness_->clear();
  failure_ = QStringLiteral("Шаг не выполнен: %1.").arg(FromUtf8(reason));
  Say(failure_ + (canRestore_ ? QStringLiteral(" Можно вернуть прежнюю точку.") : QString()));
  // The failure is on record at once; an undoing that may follow is added
  // to the same row.
  if (canRestore_) {
    // Save keeps record_ in hand, unlike Record, so that the restore's result can be written under
    // the same id.
    Save();
  } else {
    Record();
  }
  Refresh();
}

// A restore is offered once per failure: the flag is cleared before the write is queued, so a
// second click does nothing and a failed write is not offered again.
void GuideStep::RestoreClicked() {
  if (phase_ != Phase::Failed || !canRestore_) return;
  canRestore_ = false;
  restore_->setVisible(false);
  Say(QStringLiteral("Запись прежних параметров…"));
  jobs_.Submit(DeviceJob::WriteParams(state_.setup.channel, BlockToRestore(*before_)),
               [this](const JobAnswer& answer) { Restored(answer); });
}

// A restore is believed once the block read back holds what was written.
void GuideStep::Restored(const JobAnswer& answer) {
  if (answer.Lost() || !answer.result->outcome.Ok()) {
    RestoreEnded(check_texts::RestoreFailed(answer.Lost() ? answer.lost.toStdString()
                                                          : answer.result->outcome.failure));
    return;
  }
  // Provisional: the comparison in RestoreChecked replaces it. If that read fails it stays true,
  // and the note says that the restore was not checked.
  if (record_) record_->restored = true;
  Say(failure_ + QStringLiteral(" Прежняя точка записана, проверка…"));
  jobs_.Submit(DeviceJob::ReadParams(state_.setup.channel),
               [this](const JobAnswer& readBack) { RestoreChecked(readBack); });
}

void GuideStep::RestoreChecked(const JobAnswer& answer) {
  if (answer.Lost() || !answer.result->params) {
    const std::string why =
        answer.Lost() ? answer.lost.toStdString() : answer.result->outcome.failure;
    RestoreEnded(check_texts::RestoreUnchecked(why));
    return;
  }
  const ParamImage& readBack = *answer.result->params;
  // Kept even when the blocks differ, because later checks need what the device holds now.
  state_.block = readBack;
  if (state_.pointChanged) state_.pointChanged(calibration_, readBack);
  // Both sides go through BlockToRestore, so the comparison is with what was written and not
  // between the raw images.
  const bool same = BlockToRestore(readBack) == BlockToRestore(*before_);
  if (record_) record_->restored = same;
  RestoreEnded(same ? check_texts::RestoredAndChecked() : check_texts::RestoreMismatch());
}

// The common end of a restore, good or bad. The step stays failed either way; the row gains the
// note, is written again and is let go.
void GuideStep::RestoreEnded(const std::string& note) {
  if (record_) record_->note = note;
  Say(failure_ + QStringLiteral(" ") + FromUtf8(note) + QStringLiteral("."));
  Record();
  Refresh();
}

// The row is written first because Enter drops record_. The next try opens a row of its own, so
// the failed one stays in the store.
void GuideStep::RetryClicked() {
  Record();
  Enter();
}

void GuideStep::NextClicked() {
  Leave();
  emit Next();
}

// record_ exists from SendConfirmed on, but its id comes only from begin; while it is 0 there is
// no row to complete.
bool GuideStep::Begun() const {
  return record_ && record_->id != 0;
}

// An error from the store becomes text in the status line and goes no further, so Leave and the
// phase changes run to their end.
void GuideStep::Save() {
  try {
    state_.save(*record_);
  } catch (const std::exception& error) {
    Say(failure_.isEmpty() ? QString::fromUtf8(error.what())
                           : failure_ + QStringLiteral(" ") + QString::fromUtf8(error.what()));
  }
}

void GuideStep::Withdraw() {
  try {
    state_.withdraw(*record_);
  } catch (const std::exception&) {
    // Left as it is, the row says the outcome is unknown: true enough.
  }
}

// Closes the row once the step has an outcome. While sending or settling there is none yet, so the
// call does nothing. After a save record_ is empty, which makes a repeated call harmless: Fail,
// Leave and RetryClicked may each call it for the same step.
void GuideStep::Record() {
  if (!Begun() || phase_ == Phase::Sending || phase_ == Phase::Settling) {
    return;
  }
  Save();
  record_.reset();
}

}  // namespace zorit::ui
