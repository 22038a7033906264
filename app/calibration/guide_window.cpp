/*
 * Walks a technician through a calibration on a stack of pages: a form, one page per calibration
 * step, and a result. The form is turned into a setup, the cylinders are checked, and the
 * channel's block is read from the device before the steps are built. The steps share one state
 * with this window and reach the record store and the panel through callbacks set in the
 * constructor, so each save also updates the list that the result page and the certificate are
 * made from. Store, checks and block read come before the steps, which is why a refusal on the
 * form leaves the device uncalibrated.
 */
#include "app/calibration/guide_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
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
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/calibration/certificate.h"
#include "app/calibration/confirmation.h"
#include "app/calibration/cylinder_fields.h"
#include "app/calibration/device_jobs.h"
#include "app/calibration/guide_step.h"
#include "app/calibration/record_fields.h"
#include "app/support/decimal_separator.h"
#include "app/support/error_box.h"
#include "app/support/file_chooser.h"
#include "app/support/window_geometry.h"
#include "calibration_checks/calibration_checks.h"
#include "calibration_checks/check_texts.h"
#include "calibration_checks/step_record.h"
#include "device/conversion_errors.h"
#include "device/measurement_csv.h"
#include "device/text_conversions.h"
#include "records/record_store.h"

namespace zorit::ui {
namespace {

const QString kGeometryKey = QStringLiteral("CalibrationGuide");
constexpr QSize kDefaultSize{640, 560};

// The two defaults read together: the reading counts as steady while it stays within ±0.1 for 15
// seconds. Both can be changed on the form.
constexpr double kDefaultBand = 0.1;
constexpr int kDefaultSteadySeconds = 15;
constexpr int kLongestSteadySeconds = 600;

QString Number(double value) {
  return QLocale().toString(value, 'f', 2);
}

QString FromUtf8(const std::string& text) {
  return QString::fromStdString(text);
}

// Takes a share, not a percentage: 0.85 is shown as "85 %". A missing share becomes a dash, so a
// sensitivity with nothing to be compared to still gets its text.
QString Percent(std::optional<double> share) {
  return share ? QLocale().toString(*share * 100.0, 'f', 0) + QStringLiteral(" %")
               : QStringLiteral("—");
}

// Records hold the grade as a key. A key that GradeFromKey does not know, such as that of a record
// without a grade, is shown as a dash and is no error.
QString GradeText(const std::string& key) {
  const auto grade = GradeFromKey(key);
  return grade ? QString::fromStdString(check_texts::GradeName(*grade)) : QStringLiteral("—");
}

}  // namespace

// The window keeps a reference to memory, not a copy, so the entries remembered for each tag
// outlive this window and have to be owned by something that lives longer than it does.
GuideWindow::GuideWindow(DeviceResults& results, Panel panel, Memory& memory, QWidget* parent)
    : QWidget(parent, Qt::Window),
      panel_(std::move(panel)),
      memory_(memory),
      jobs_(new DeviceJobs(results, this)),
      pages_(new QStackedWidget(this)) {
  setObjectName(QStringLiteral("CalibrationGuide"));
  setWindowTitle(QStringLiteral("Калибровка с проверкой"));
  // Closing destroys the window, and it is the destructor that ends the steps still open. Nothing
  // may use the window's pointer after close() without checking that it still exists.
  setAttribute(Qt::WA_DeleteOnClose);
  // Begin gives the row its id, and the step's later save uses that id to complete the same row.
  // An exception is let through on purpose, so that the step can refuse before its command. The
  // record does not enter state_.records here, so withdrawing it needs only the store.
  state_.begin = [this](CalibrationRecord& record) { record.id = panel_.store().Begin(record); };
  state_.save = [this](CalibrationRecord& record) { SaveRecord(record); };
  state_.withdraw = [this](const CalibrationRecord& record) { panel_.store().Withdraw(record.id); };
  // Read after a command went: a store that fails then leaves the new
  // sensitivity without its comparison rather than the step undecided.
  state_.earlier = [this](const std::string& kind) -> EarlierSensitivities {
    try {
      // Tag and channel are looked up at the time of the call, not when the callback is made,
      // because the setup is filled only at the start click.
      return panel_.store().Sensitivities(state_.setup.tag, state_.setup.channel, kind);
    } catch (const std::exception&) {
      return {};
    }
  };
  state_.pointChanged = [this](const Calibration& calibration,
                               const std::optional<ParamImage>& block) {
    if (panel_.pointChanged) panel_.pointChanged(state_.setup.channel, calibration, block);
  };
  // The order fixes the page numbers used elsewhere: the form is 0 and the result is 1. Step pages
  // are appended behind them and shown by pointer, so adding a page in front would break
  // ShowStart, ShowResult and OfferFor.
  pages_->addWidget(BuildStartPage());
  pages_->addWidget(BuildResultPage());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  RestoreGeometry(*this, kGeometryKey, kDefaultSize);
}

// The steps go first: leaving one records it, into the state kept here.
GuideWindow::~GuideWindow() {
  SaveGeometry(*this, kGeometryKey);
  // Left to Qt, the steps would be deleted as child widgets by the base class destructor, which
  // runs after state_ and its callbacks are destroyed. A step recording itself then would write
  // into dead members.
  for (GuideStep* step : steps_) {
    delete step;
  }
}

QWidget* GuideWindow::BuildStartPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("GuideStart"));
  channel_ = new QComboBox(page);
  channel_->setObjectName(QStringLiteral("ComboBoxGuideChannel"));
  channel_->addItems({QStringLiteral("Канал 1"), QStringLiteral("Канал 2")});
  tag_ = NewLineEdit(page, QStringLiteral("LineEditGuideTag"),
                     QStringLiteral("обязательно: метка или номер на корпусе"));
  // The signal comes when the technician finishes with the field, not at each letter, so a half
  // typed tag is not looked up.
  connect(tag_, &QLineEdit::editingFinished, this,
          [this] { Guarded([this] { OfferEntriesOf(tag_->text().trimmed()); }); });
  technician_ = NewLineEdit(page, QStringLiteral("LineEditGuideTechnician"));
  const QString window = QStringLiteral("Guide");
  cylinders_[0] = NewCylinderFields(page, window, QStringLiteral("Zero"), false);
  cylinders_[1] = NewCylinderFields(page, window, QString(), true);
  cylinders_[2] = NewCylinderFields(page, window, QStringLiteral("2"), true);
  withSpan2_ = new QCheckBox(QStringLiteral("Калибровка по значению 2"), page);
  withSpan2_->setObjectName(QStringLiteral("CheckBoxGuideSpan2"));
  const CylinderFields& second = cylinders_[2];
  // The checkbox starts unticked and toggled is sent only on a change, so the handler below does
  // not run at first and the fields have to be disabled here.
  for (QWidget* field :
       {static_cast<QWidget*>(second.gas), static_cast<QWidget*>(second.lot),
        static_cast<QWidget*>(second.lotNone), static_cast<QWidget*>(second.expires)}) {
    field->setEnabled(false);
  }
  connect(withSpan2_, &QCheckBox::toggled, this, [this](bool on) {
    const CylinderFields& fields = cylinders_[2];
    fields.gas->setEnabled(on);
    fields.lotNone->setEnabled(on);
    // The lot field follows two switches. If "no lot" was ticked earlier, turning value 2 back on
    // must leave the lot field disabled, or a lot could be typed beside the statement that there
    // is none.
    fields.lot->setEnabled(on && !fields.lotNone->isChecked());
    fields.expires->setEnabled(on);
  });
  interval_ = new QSpinBox(page);
  interval_->setObjectName(QStringLiteral("SpinBoxGuideInterval"));
  interval_->setRange(1, 120);
  interval_->setValue(kDefaultIntervalMonths);
  interval_->setSuffix(QStringLiteral(" мес."));
  tolerance_ = new QDoubleSpinBox(page);
  tolerance_->setObjectName(QStringLiteral("SpinBoxGuideTolerance"));
  tolerance_->setRange(0.1, 100.0);
  tolerance_->setDecimals(1);
  tolerance_->setValue(kDefaultTolerancePercent);
  tolerance_->setSuffix(QStringLiteral(" %"));
  band_ = new QDoubleSpinBox(page);
  band_->setObjectName(QStringLiteral("SpinBoxGuideBand"));
  // The decimals have to be set before the range: a double spin box rounds its limits to its
  // decimals, and with the default of two the lower limit 0.001 would become 0.
  band_->setDecimals(3);
  band_->setRange(0.001, 10000.0);
  band_->setSingleStep(0.05);
  band_->setValue(kDefaultBand);
  steadyTime_ = new QSpinBox(page);
  steadyTime_->setObjectName(QStringLiteral("SpinBoxGuideSteadyTime"));
  steadyTime_->setRange(1, kLongestSteadySeconds);
  steadyTime_->setValue(kDefaultSteadySeconds);
  steadyTime_->setSuffix(QStringLiteral(" с"));
  startMessage_ = new QLabel(page);
  startMessage_->setObjectName(QStringLiteral("LabelGuideStartMessage"));
  startMessage_->setWordWrap(true);
  auto* counter = new QLabel(page);
  counter->setObjectName(QStringLiteral("LabelGuideStepCounter_start"));
  // The box already has its new state when toggled is sent, so PageCount gives the new total:
  // ticking it turns "1 из 4" into "1 из 5".
  connect(withSpan2_, &QCheckBox::toggled, counter,
          [this, counter] { counter->setText(QStringLiteral("Шаг 1 из %1").arg(PageCount())); });
  counter->setText(QStringLiteral("Шаг 1 из %1").arg(PageCount()));
  start_ = new QPushButton(QStringLiteral("Далее"), page);
  start_->setObjectName(QStringLiteral("ButtonGuideStart"));
  connect(start_, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      // A refusal thrown by StartClicked is written under the form, so that the technician sees
      // the reason next to the entries and can correct them and press again.
      try {
        StartClicked();
      } catch (const std::exception& error) {
        startMessage_->setText(QString::fromUtf8(error.what()));
      }
    });
  });
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), page);
  cancel->setObjectName(QStringLiteral("ButtonGuideCancel_start"));
  connect(cancel, &QPushButton::clicked, this, [this] { Guarded([this] { CancelClicked(); }); });

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Канал:"), channel_);
  form->addRow(QStringLiteral("Метка прибора:"), tag_);
  form->addRow(QStringLiteral("Выполнил:"), technician_);
  form->addRow(QStringLiteral("Интервал калибровки:"), interval_);
  form->addRow(QStringLiteral("Нулевой газ, партия:"), LotRow(cylinders_[0]));
  form->addRow(QStringLiteral("Нулевой газ годен до:"), cylinders_[0].expires);
  form->addRow(QStringLiteral("Баллон, концентрация:"), cylinders_[1].gas);
  form->addRow(QStringLiteral("Партия баллона:"), LotRow(cylinders_[1]));
  form->addRow(QStringLiteral("Годен до:"), cylinders_[1].expires);
  form->addRow(withSpan2_);
  form->addRow(QStringLiteral("Баллон 2, концентрация:"), cylinders_[2].gas);
  form->addRow(QStringLiteral("Партия баллона 2:"), LotRow(cylinders_[2]));
  form->addRow(QStringLiteral("Баллон 2 годен до:"), cylinders_[2].expires);
  form->addRow(QStringLiteral("Допуск после калибровки:"), tolerance_);
  auto* rule = new QHBoxLayout;
  rule->addWidget(band_);
  rule->addWidget(new QLabel(QStringLiteral("за"), page));
  rule->addWidget(steadyTime_);
  form->addRow(QStringLiteral("Стабильно в пределах ±"), rule);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(counter);
  layout->addLayout(form);
  layout->addWidget(startMessage_);
  layout->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cancel);
  buttons->addStretch();
  buttons->addWidget(start_);
  layout->addLayout(buttons);
  // This stands last because offering entries fills the technician, interval and cylinder fields,
  // which must exist by then. Setting the text from code does not send editingFinished, so the
  // offer is called directly. With no remembered tag it does nothing.
  tag_->setText(memory_.tag);
  OfferEntriesOf(memory_.tag);
  return page;
}

// Counts from the checkbox and not from state_.setup, so the counter is right on the form before
// anything was started. The null test covers a call made before the checkbox exists.
int GuideWindow::PageCount() const {
  // The first page, zero, span, span 2 when asked for, the result.
  return withSpan2_ != nullptr && withSpan2_->isChecked() ? 5 : 4;
}

// Converts the whole form or throws with a text meant for the technician; no part of a failed
// setup reaches state_, since StartClicked assigns only the returned value.
GuideSetup GuideWindow::SetupFromPage() const {
  GuideSetup setup;
  // Channels count from 1 and the list from 0, so the second entry gives channel 2. OfferFor does
  // the reverse.
  setup.channel = channel_->currentIndex() + 1;
  setup.tag = tag_->text().trimmed().toStdString();
  if (setup.tag.empty()) {
    throw std::runtime_error("Введите метку прибора: по ней записи находят в истории.");
  }
  setup.technician = technician_->text().trimmed().toStdString();
  setup.intervalMonths = interval_->value();
  setup.zero = CylinderFrom(cylinders_[0], QStringLiteral("Нулевой газ"), false);
  setup.span = CylinderFrom(cylinders_[1], QStringLiteral("Баллон"), true);
  setup.withSpan2 = withSpan2_->isChecked();
  // The fields of the second cylinder are converted only when value 2 is asked for; otherwise
  // empty or half filled fields there would stop a guide that does not use them.
  if (setup.withSpan2) setup.span2 = CylinderFrom(cylinders_[2], QStringLiteral("Баллон 2"), true);
  setup.tolerancePercent = tolerance_->value();
  setup.rule.band = band_->value();
  setup.rule.window = std::chrono::seconds(steadyTime_->value());
  return setup;
}

// Nothing is sent before every entry converts and the records can be
// written; then the channel's block is read for its name and its
// calibration concentrations, which the cylinders are checked against.
void GuideWindow::StartClicked() {
  state_.setup = SetupFromPage();
  try {
    // Called only to find out whether the store can be had. Failing here costs nothing, while
    // failing at the first step would come after the gas is already connected.
    panel_.store();
  } catch (const std::exception& error) {
    throw std::runtime_error(
        QStringLiteral("Записи калибровок: %1. Калибровка без записи невозможна, ничего не "
                       "отправлено.")
            .arg(QString::fromUtf8(error.what()))
            .toStdString());
  }
  CheckCylinders(nullptr);
  // Comes after the conversion and expiry checks and before the device read, so entries that were
  // refused are not remembered, while good ones survive a lost line.
  RememberEntries();
  if (panel_.tagEntered) panel_.tagEntered(memory_.tag);
  startMessage_->setText(QStringLiteral("Чтение параметров канала…"));
  // Keeps a second click from queueing another read while the first is under way. ParamsRead
  // enables the button again before it looks at the answer, so every outcome allows a new try.
  start_->setEnabled(false);
  jobs_->Submit(DeviceJob::ReadParams(state_.setup.channel),
                [this](const JobAnswer& answer) { ParamsRead(answer); });
}

// Expiry needs no block; the span cylinders' concentrations are checked
// once it is read.
void GuideWindow::CheckCylinders(const ParamBlock* block) const {
  const GuideSetup& setup = state_.setup;
  const char separator = UserDecimalSeparator();
  struct Gas {
    const Cylinder* cylinder;
    const Calibration* calibration;
  };
  std::vector<Gas> gases = {{&setup.zero, &CalZero()}, {&setup.span, &CalValue()}};
  // Cylinder 2 takes part only when it is used, so an expired bottle left in unticked fields does
  // not block the guide.
  if (setup.withSpan2) gases.push_back({&setup.span2, &CalValue2()});
  for (const Gas& gas : gases) {
    const CheckResult expiry = CheckGasExpiry(ParseIsoDate(gas.cylinder->expires), LocalToday());
    if (!expiry.passed) {
      throw std::runtime_error(QStringLiteral("Отказано: %1. Команды не отправлены.")
                                   .arg(FromUtf8(expiry.reason))
                                   .toStdString());
    }
    if (block == nullptr) continue;
    const CheckResult match =
        CheckCylinder(*gas.calibration, gas.cylinder->concentration, *block, separator);
    if (!match.passed) {
      throw std::runtime_error(QStringLiteral("Отказано: %1. Команды не отправлены.")
                                   .arg(FromUtf8(match.reason))
                                   .toStdString());
    }
  }
}

void GuideWindow::ParamsRead(const JobAnswer& answer) {
  start_->setEnabled(true);
  // The lost line has to be handled first: the result is read through a pointer below, and a lost
  // answer is described by its own text and not by a result.
  if (answer.Lost()) {
    startMessage_->setText(
        QStringLiteral("Связь с прибором: %1. Подключите прибор в главном окне.").arg(answer.lost));
    return;
  }
  if (!answer.result->params) {
    startMessage_->setText(QStringLiteral("Параметры канала не прочитаны: %1.")
                               .arg(QString::fromStdString(answer.result->outcome.failure)));
    return;
  }
  // The block is kept as the raw image for the steps; the decoded form is needed only for the
  // cylinder check. Both decoding and the check may throw, and either way the technician stays on
  // the form with the reason shown.
  state_.block = *answer.result->params;
  try {
    const ParamBlock block = DecodeParamBlock(state_.block);
    CheckCylinders(&block);
  } catch (const std::exception& error) {
    startMessage_->setText(QString::fromUtf8(error.what()));
    return;
  }
  startMessage_->clear();
  BuildSteps();
  ShowStep(0);
}

void GuideWindow::RememberEntries() {
  memory_.tag = tag_->text().trimmed();
  // The index operator creates the entry for a new tag. From then on OfferEntriesOf finds the tag
  // in memory and no longer asks the store for it.
  Entries& entries = memory_.byTag[memory_.tag];
  entries.technician = technician_->text().trimmed();
  entries.intervalMonths = interval_->value();
  for (std::size_t index = 0; index < cylinders_.size(); ++index) {
    const CylinderFields& fields = cylinders_[index];
    Entries::CylinderTexts& texts = entries.cylinders[index];
    // The zero cylinder has no concentration field, so its gas pointer can be null; ShowEntries
    // allows for the same.
    texts.gas = fields.gas != nullptr ? fields.gas->text() : QString();
    texts.lot = fields.lot->text();
    texts.lotNone = fields.lotNone->isChecked();
    texts.expires = fields.expires->text();
  }
}

void GuideWindow::OfferEntriesOf(const QString& tag) {
  if (tag.isEmpty()) return;
  const auto remembered = memory_.byTag.find(tag);
  // What was entered in this memory wins over the store, because it can be newer than the last
  // record: a guide may have been given up before any step was recorded.
  ShowEntries(remembered != memory_.byTag.end() ? remembered->second : EntriesOnRecord(tag));
}

// The newest record of each step kind for the tag: what its last guide
// (or zorit) was given. A store that cannot be read offers nothing.
GuideWindow::Entries GuideWindow::EntriesOnRecord(const QString& tag) const {
  Entries entries;
  std::vector<CalibrationRecord> records;
  try {
    RecordFilter filter;
    filter.tag = tag.toStdString();
    records = panel_.store().List(filter);
  } catch (const std::exception&) {
    return entries;
  }
  const char* kinds[] = {"zero", "value", "value2"};
  std::array<bool, 3> found{};
  for (const CalibrationRecord& record : records) {
    // The first non-empty name in the list is taken, which need not belong to the same record as
    // the cylinders.
    if (entries.technician.isEmpty()) entries.technician = FromUtf8(record.technician);
    for (std::size_t index = 0; index < found.size(); ++index) {
      // Only the first record met of each kind counts, which makes it the newest because the store
      // lists newest first. With value, value, zero in the list, the second value record is passed
      // over.
      if (found[index] || record.kind != kinds[index]) continue;
      found[index] = true;
      if (index == 0) entries.intervalMonths = record.intervalMonths;
      Entries::CylinderTexts& texts = entries.cylinders[index];
      if (index > 0) texts.gas = Number(record.gasConcentration);
      texts.lot = FromUtf8(record.gasLot);
      texts.lotNone = record.gasLotNone;
      texts.expires = FromUtf8(record.gasExpires);
    }
  }
  if (!records.empty()) entries.intervalMonths = records.front().intervalMonths;
  return entries;
}

// Only empty fields are filled: what the technician typed stays.
void GuideWindow::ShowEntries(const Entries& entries) {
  const auto fill = [](QLineEdit* edit, const QString& text) {
    if (edit != nullptr && edit->text().isEmpty()) edit->setText(text);
  };
  fill(technician_, entries.technician);
  interval_->setValue(entries.intervalMonths);
  for (std::size_t index = 0; index < cylinders_.size(); ++index) {
    const CylinderFields& fields = cylinders_[index];
    const Entries::CylinderTexts& texts = entries.cylinders[index];
    fill(fields.gas, texts.gas);
    fill(fields.lot, texts.lot);
    fill(fields.expires, texts.expires);
    // Tested after the lot was filled, so a lot that was typed or just offered wins over a
    // remembered "no lot".
    if (texts.lotNone && fields.lot->text().isEmpty()) fields.lotNone->setChecked(true);
  }
}

void GuideWindow::BuildSteps() {
  // Steps of an earlier start are deleted only now. The new state below must be reset after that,
  // because a step's destructor may still write into the shared state.
  for (GuideStep* step : steps_) {
    delete step;
  }
  steps_.clear();
  state_.zeroDone = false;
  state_.commandSent = false;
  // Names this run of the guide. It is made anew with each build, so going back to the form and
  // starting again gives a new text; for tag A7 on channel 2 it ends in "A7 канал 2".
  state_.session = Iso8601Local(std::chrono::system_clock::now(), false) + " " + state_.setup.tag +
                   " канал " + std::to_string(state_.setup.channel);
  std::vector<const Calibration*> calibrations = {&CalZero(), &CalValue()};
  if (state_.setup.withSpan2) calibrations.push_back(&CalValue2());
  for (const Calibration* calibration : calibrations) {
    auto* step = new GuideStep(*calibration, state_, *jobs_, this);
    const std::size_t index = steps_.size();
    // The form is page 1, so the step at index 0 is page 2. With value 2 the steps are pages 2 to
    // 4 of 5, and the result is page 5.
    step->SetPosition(static_cast<int>(index) + 2, PageCount());
    // The index is captured by value and stays right because steps_ changes only when all its
    // steps are replaced. Next from the last step leads to the result, and Back from the first
    // leads to the form.
    connect(step, &GuideStep::Next, this, [this, index] {
      Guarded([&] { index + 1 < steps_.size() ? ShowStep(index + 1) : ShowResult(); });
    });
    connect(step, &GuideStep::Back, this,
            [this, index] { Guarded([&] { index == 0 ? ShowStart() : ShowStep(index - 1); }); });
    connect(step, &GuideStep::Cancel, this, [this] { Guarded([this] { CancelClicked(); }); });
    pages_->addWidget(step);
    steps_.push_back(step);
  }
  // The steps belong to the channel whose block was read, so the choice stays locked until
  // ShowStart.
  channel_->setEnabled(false);
}

// Back to the entries: nothing was sent, so the steps go and are made anew
// from the entries as they are then.
void GuideWindow::OfferFor(int channel, const QString& tag) {
  // An offer from outside is taken only while the form is shown; during the steps it would change
  // entries that the running guide was started with.
  if (pages_->currentIndex() != 0) return;
  channel_->setCurrentIndex(channel - 1);
  tag_->setText(tag);
  OfferEntriesOf(tag.trimmed());
}

void GuideWindow::ShowStart() {
  // The steps are left but not deleted, because this runs inside the Back signal of one of them,
  // and deleting the sender there would pull it away under its own call. BuildSteps or the
  // destructor deletes them later.
  for (GuideStep* step : steps_) {
    step->Leave();
  }
  channel_->setEnabled(true);
  pages_->setCurrentIndex(0);
}

// A guide that sent a command is closed only once the technician says so:
// the steps still open are recorded as broken off.
void GuideWindow::CancelClicked() {
  // Before the first command there is nothing to record as broken off, so closing needs no
  // question.
  if (!state_.commandSent) {
    close();
    return;
  }
  AskThenRun(*this, QStringLiteral("Калибровка с проверкой"),
             QStringLiteral("Команда калибровки уже отправлена. Закрыть калибровку? Шаг, не "
                            "доведённый до проверки, будет записан как невыполненный."),
             [this] { close(); });
}

void GuideWindow::ShowStep(std::size_t index) {
  pages_->setCurrentWidget(steps_[index]);
  steps_[index]->Enter();
}

// The result page shows the step as it ended, whether or not the store
// took it.
void GuideWindow::SaveRecord(CalibrationRecord& record) {
  // One step may be saved more than once, for instance again after a restore. The id finds its
  // earlier copy, which is replaced, so the result keeps one column per step.
  const auto shown = std::find_if(state_.records.begin(), state_.records.end(),
                                  [&](const CalibrationRecord& r) { return r.id == record.id; });
  // Id 0 means that no row was written, and several records could carry it. Without this test such
  // a record might overwrite another step's.
  if (record.id != 0 && shown != state_.records.end()) {
    *shown = record;
  } else {
    state_.records.push_back(record);
  }
  // The list was updated before the store is tried, so a failing store costs the saved row but not
  // the column on the result page. The error goes on to the caller, with the reason in its text.
  try {
    if (record.id != 0) {
      panel_.store().Complete(record);
    } else {
      record.id = panel_.store().Add(record);
      // A record with id 0 was appended just above, so the last element is its copy. Both get the
      // new id, which lets a later save complete this row and not add another.
      state_.records.back().id = record.id;
    }
  } catch (const std::exception& error) {
    throw std::runtime_error(QStringLiteral("Запись калибровки не сохранена: %1")
                                 .arg(QString::fromUtf8(error.what()))
                                 .toStdString());
  }
}

QWidget* GuideWindow::BuildResultPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("GuideResult"));
  result_ = new QTableWidget(page);
  result_->setObjectName(QStringLiteral("TableWidgetGuideResult"));
  result_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sensitivity_ = new QLabel(page);
  sensitivity_->setObjectName(QStringLiteral("LabelGuideSensitivity"));
  sensitivity_->setWordWrap(true);
  sensitivityHistory_ = new QTableWidget(page);
  sensitivityHistory_->setObjectName(QStringLiteral("TableWidgetGuideSensitivityHistory"));
  sensitivityHistory_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sensitivityHistory_->setColumnCount(5);
  sensitivityHistory_->setHorizontalHeaderLabels(
      {QStringLiteral("Время"), QStringLiteral("Шаг"), QStringLiteral("Чувствительность"),
       QStringLiteral("К первой"), QStringLiteral("Оценка")});
  sensitivityHistory_->horizontalHeader()->setStretchLastSection(true);
  auto* save = new QPushButton(QStringLiteral("Сохранить протокол…"), page);
  save->setObjectName(QStringLiteral("ButtonGuideSaveCertificate"));
  connect(save, &QPushButton::clicked, this, [this] { Guarded([this] { SaveCertificate(); }); });
  verdict_ = new QLabel(page);
  verdict_->setObjectName(QStringLiteral("LabelGuideVerdict"));
  resultCounter_ = new QLabel(page);
  resultCounter_->setObjectName(QStringLiteral("LabelGuideStepCounter_result"));
  auto* heading = new QHBoxLayout;
  heading->addWidget(new QLabel(QStringLiteral("<b>Результат калибровки</b>"), page));
  heading->addStretch();
  heading->addWidget(resultCounter_);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(heading);
  layout->addWidget(verdict_);
  layout->addWidget(result_, 3);
  layout->addWidget(sensitivity_);
  layout->addWidget(new QLabel(QStringLiteral("Чувствительность канала по записям:"), page));
  layout->addWidget(sensitivityHistory_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(save);
  layout->addLayout(buttons);
  return page;
}

// One verdict for the guide, then one column per step recorded, one row
// per field.
void GuideWindow::ShowResult() {
  const char separator = UserDecimalSeparator();
  resultCounter_->setText(QStringLiteral("Шаг %1 из %1").arg(PageCount()));
  verdict_->setText(
      QStringLiteral("<b>Итог: %1</b>").arg(FromUtf8(VerdictText(SessionVerdict(state_.records)))));
  const QStringList captions = RecordCaptions();
  // Clearing removes the headers along with the cells, so the captions have to be set after it.
  result_->clear();
  result_->setRowCount(static_cast<int>(captions.size()));
  result_->setColumnCount(static_cast<int>(state_.records.size()));
  result_->setVerticalHeaderLabels(captions);
  QStringList columns;
  for (std::size_t column = 0; column < state_.records.size(); ++column) {
    const CalibrationRecord& record = state_.records[column];
    columns << StepName(record.kind);
    const std::vector<RecordField> fields = RecordFields(record, separator);
    for (std::size_t row = 0; row < fields.size(); ++row) {
      // Captions and fields are matched by position alone: RecordFields has to give its fields in
      // the order of RecordCaptions, or values would stand beside the wrong caption.
      result_->setItem(static_cast<int>(row), static_cast<int>(column),
                       new QTableWidgetItem(fields[row].text));
    }
  }
  result_->setHorizontalHeaderLabels(columns);
  result_->resizeColumnsToContents();

  QString sensitivity;
  for (const CalibrationRecord& record : state_.records) {
    // Only passed steps are quoted, since a sensitivity from a failed point says nothing reliable
    // about the sensor. The history table below keeps to the same rule.
    if (record.sensitivity && record.passed) {
      sensitivity +=
          QStringLiteral(
              "%1: чувствительность %2 отсч./ед., к первой калибровке %3, к "
              "предыдущей %4 — %5. ")
              .arg(StepName(record.kind), Number(*record.sensitivity),
                   Percent(record.sensitivityVsFirst), Percent(record.sensitivityVsPrevious),
                   GradeText(record.sensitivityGrade));
    }
  }
  if (sensitivity.isEmpty()) {
    sensitivity =
        QStringLiteral("Калибровка по значению не выполнена: чувствительность не оценена. ");
  }
  sensitivity_->setText(sensitivity + SensitivityThresholds());

  // Every recorded sensitivity of the channel, oldest first.
  std::vector<CalibrationRecord> earlier;
  try {
    RecordFilter filter;
    filter.tag = state_.setup.tag;
    filter.channel = state_.setup.channel;
    earlier = panel_.store().List(filter);
  } catch (const std::exception& error) {
    // The error is shown but does not end the method: the history stays empty, while the verdict
    // and the steps of this guide are still displayed.
    ShowError(QString::fromUtf8(error.what()));
  }
  sensitivityHistory_->setRowCount(0);
  // Walked backwards because the store lists newest first. Steps just saved by this guide are
  // therefore the last rows.
  for (auto record = earlier.rbegin(); record != earlier.rend(); ++record) {
    if (!record->sensitivity || !record->passed) continue;
    const int row = sensitivityHistory_->rowCount();
    sensitivityHistory_->insertRow(row);
    const QStringList cells = {QString::fromStdString(record->time), StepName(record->kind),
                               Number(*record->sensitivity), Percent(record->sensitivityVsFirst),
                               GradeText(record->sensitivityGrade)};
    for (int column = 0; column < cells.size(); ++column) {
      sensitivityHistory_->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
  }
  sensitivityHistory_->resizeColumnsToContents();
  pages_->setCurrentIndex(1);
}

void GuideWindow::SaveCertificate() {
  const QString suggested = QStringLiteral("протокол-%1-канал-%2-%3.pdf")
                                .arg(QString::fromStdString(state_.setup.tag))
                                .arg(state_.setup.channel)
                                .arg(QDate::currentDate().toString(Qt::ISODate));
  const QString path = panel_.fileToWrite(this, {QStringLiteral("Сохранить протокол калибровки"),
                                                 suggested, QStringLiteral("PDF (*.pdf)")});
  // An empty path means that the technician chose no file; the certificate is then not issued
  // either, as that happens only once there is a place to write it.
  if (!path.isEmpty()) {
    WriteCertificate(path, IssueCertificate(panel_.store(), state_.records),
                     UserDecimalSeparator());
  }
}

}  // namespace zorit::ui
