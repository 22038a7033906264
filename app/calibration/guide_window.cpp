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
#include "app/calibration/device_jobs.h"
#include "app/calibration/guide_step.h"
#include "app/calibration/record_fields.h"
#include "app/support/decimal_separator.h"
#include "app/support/error_box.h"
#include "app/support/file_chooser.h"
#include "app/support/window_geometry.h"
#include "calibration_checks/calibration_checks.h"
#include "calibration_checks/check_texts.h"
#include "device/conversion_errors.h"
#include "device/text_conversions.h"
#include "records/record_store.h"

namespace zorit::ui {
namespace {

const QString kGeometryKey = QStringLiteral("CalibrationGuide");
constexpr QSize kDefaultSize{640, 560};

constexpr double kDefaultBand = 0.1;
constexpr int kDefaultSteadySeconds = 15;
constexpr int kLongestSteadySeconds = 600;

QLineEdit* NewLineEdit(QWidget* parent, const QString& name, const QString& placeholder = {}) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setPlaceholderText(placeholder);
  return edit;
}

QString Number(double value) {
  return QLocale().toString(value, 'f', 2);
}

QString Percent(std::optional<double> share) {
  return share ? QLocale().toString(*share * 100.0, 'f', 0) + QStringLiteral(" %")
               : QStringLiteral("—");
}

QString GradeText(const std::string& key) {
  const auto grade = GradeFromKey(key);
  return grade ? QString::fromStdString(check_texts::GradeName(*grade)) : QStringLiteral("—");
}

// The technician's cylinder: the concentration must convert, the expiry,
// when given, must be a date.
double ParseConcentration(const QString& text, const QString& what) {
  try {
    return static_cast<double>(
        ParseFloat32Text(text.trimmed().toStdString(), UserDecimalSeparator()));
  } catch (const ConversionError& error) {
    throw std::runtime_error(
        QStringLiteral("%1: %2").arg(what, QString::fromUtf8(error.what())).toStdString());
  }
}

}  // namespace

GuideWindow::GuideWindow(DeviceResults& results, Panel panel, Memory& memory, QWidget* parent)
    : QWidget(parent, Qt::Window),
      panel_(std::move(panel)),
      memory_(memory),
      jobs_(new DeviceJobs(results, this)),
      pages_(new QStackedWidget(this)) {
  setObjectName(QStringLiteral("CalibrationGuide"));
  setWindowTitle(QStringLiteral("Калибровка с проверкой"));
  setAttribute(Qt::WA_DeleteOnClose);
  state_.begin = [this](CalibrationRecord& record) { record.id = panel_.store().Begin(record); };
  state_.save = [this](CalibrationRecord& record) { SaveRecord(record); };
  state_.withdraw = [this](const CalibrationRecord& record) { panel_.store().Withdraw(record.id); };
  // Read after a command went: a store that fails then leaves the new
  // sensitivity without its comparison rather than the step undecided.
  state_.earlier = [this](const std::string& kind) -> EarlierSensitivities {
    try {
      return panel_.store().Sensitivities(state_.setup.tag, state_.setup.channel, kind);
    } catch (const std::exception&) {
      return {};
    }
  };
  state_.pointChanged = [this](const Calibration& calibration,
                               const std::optional<ParamImage>& block) {
    if (panel_.pointChanged) panel_.pointChanged(state_.setup.channel, calibration, block);
  };
  pages_->addWidget(BuildStartPage());
  pages_->addWidget(BuildResultPage());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  RestoreGeometry(*this, kGeometryKey, kDefaultSize);
}

// The steps go first: leaving one records it, into the state kept here.
GuideWindow::~GuideWindow() {
  SaveGeometry(*this, kGeometryKey);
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
  tag_->setText(memory_.tag);
  technician_ = NewLineEdit(page, QStringLiteral("LineEditGuideTechnician"));
  technician_->setText(memory_.technician);
  gas_ = NewLineEdit(page, QStringLiteral("LineEditGuideGas"));
  lot_ = NewLineEdit(page, QStringLiteral("LineEditGuideLot"));
  expires_ =
      NewLineEdit(page, QStringLiteral("LineEditGuideExpires"), QStringLiteral("ГГГГ-ММ-ДД"));
  withSpan2_ = new QCheckBox(QStringLiteral("Калибровка по значению 2"), page);
  withSpan2_->setObjectName(QStringLiteral("CheckBoxGuideSpan2"));
  gas2_ = NewLineEdit(page, QStringLiteral("LineEditGuideGas2"));
  lot2_ = NewLineEdit(page, QStringLiteral("LineEditGuideLot2"));
  expires2_ =
      NewLineEdit(page, QStringLiteral("LineEditGuideExpires2"), QStringLiteral("ГГГГ-ММ-ДД"));
  for (QLineEdit* edit : {gas2_, lot2_, expires2_}) {
    edit->setEnabled(false);
    connect(withSpan2_, &QCheckBox::toggled, edit, &QWidget::setEnabled);
  }
  tolerance_ = new QDoubleSpinBox(page);
  tolerance_->setObjectName(QStringLiteral("SpinBoxGuideTolerance"));
  tolerance_->setRange(0.1, 100.0);
  tolerance_->setDecimals(1);
  tolerance_->setValue(kDefaultTolerancePercent);
  tolerance_->setSuffix(QStringLiteral(" %"));
  band_ = new QDoubleSpinBox(page);
  band_->setObjectName(QStringLiteral("SpinBoxGuideBand"));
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
  start_ = new QPushButton(QStringLiteral("Далее"), page);
  start_->setObjectName(QStringLiteral("ButtonGuideStart"));
  connect(start_, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      try {
        StartClicked();
      } catch (const std::exception& error) {
        startMessage_->setText(QString::fromUtf8(error.what()));
      }
    });
  });

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Канал:"), channel_);
  form->addRow(QStringLiteral("Метка прибора:"), tag_);
  form->addRow(QStringLiteral("Выполнил:"), technician_);
  form->addRow(QStringLiteral("Баллон, концентрация:"), gas_);
  form->addRow(QStringLiteral("Партия баллона:"), lot_);
  form->addRow(QStringLiteral("Годен до:"), expires_);
  form->addRow(withSpan2_);
  form->addRow(QStringLiteral("Баллон 2, концентрация:"), gas2_);
  form->addRow(QStringLiteral("Партия баллона 2:"), lot2_);
  form->addRow(QStringLiteral("Баллон 2 годен до:"), expires2_);
  form->addRow(QStringLiteral("Допуск после калибровки:"), tolerance_);
  auto* rule = new QHBoxLayout;
  rule->addWidget(band_);
  rule->addWidget(new QLabel(QStringLiteral("за"), page));
  rule->addWidget(steadyTime_);
  form->addRow(QStringLiteral("Стабильно в пределах ±"), rule);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(form);
  layout->addWidget(startMessage_);
  layout->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(start_);
  layout->addLayout(buttons);
  return page;
}

Cylinder GuideWindow::CylinderFrom(QLineEdit* gas, QLineEdit* lot, QLineEdit* expires) const {
  Cylinder cylinder;
  cylinder.concentration = ParseConcentration(gas->text(), QStringLiteral("Концентрация баллона"));
  cylinder.lot = lot->text().trimmed().toStdString();
  cylinder.expires = expires->text().trimmed().toStdString();
  if (!cylinder.expires.empty() && !ParseIsoDate(cylinder.expires)) {
    throw std::runtime_error(QStringLiteral("Срок годности «%1»: нужна дата вида ГГГГ-ММ-ДД.")
                                 .arg(expires->text())
                                 .toStdString());
  }
  return cylinder;
}

GuideSetup GuideWindow::SetupFromPage() const {
  GuideSetup setup;
  setup.channel = channel_->currentIndex() + 1;
  setup.tag = tag_->text().trimmed().toStdString();
  if (setup.tag.empty()) {
    throw std::runtime_error("Введите метку прибора: по ней записи находят в истории.");
  }
  setup.technician = technician_->text().trimmed().toStdString();
  setup.span = CylinderFrom(gas_, lot_, expires_);
  setup.withSpan2 = withSpan2_->isChecked();
  if (setup.withSpan2) setup.span2 = CylinderFrom(gas2_, lot2_, expires2_);
  setup.tolerancePercent = tolerance_->value();
  setup.rule.band = band_->value();
  setup.rule.window = std::chrono::seconds(steadyTime_->value());
  return setup;
}

// Nothing is sent before every entry converts and the records can be
// written; then the channel's block is read for its name and its
// calibration concentrations.
void GuideWindow::StartClicked() {
  state_.setup = SetupFromPage();
  try {
    panel_.store();
  } catch (const std::exception& error) {
    throw std::runtime_error(
        QStringLiteral("Записи калибровок: %1. Калибровка без записи невозможна, ничего не "
                       "отправлено.")
            .arg(QString::fromUtf8(error.what()))
            .toStdString());
  }
  memory_.tag = QString::fromStdString(state_.setup.tag);
  memory_.technician = QString::fromStdString(state_.setup.technician);
  if (panel_.tagEntered) panel_.tagEntered(memory_.tag);
  startMessage_->setText(QStringLiteral("Чтение параметров канала…"));
  start_->setEnabled(false);
  jobs_->Submit(DeviceJob::ReadParams(state_.setup.channel),
                [this](const JobAnswer& answer) { ParamsRead(answer); });
}

void GuideWindow::ParamsRead(const JobAnswer& answer) {
  start_->setEnabled(true);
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
  state_.block = *answer.result->params;
  startMessage_->clear();
  BuildSteps();
  ShowStep(0);
}

void GuideWindow::BuildSteps() {
  for (GuideStep* step : steps_) {
    delete step;
  }
  steps_.clear();
  state_.zeroDone = false;
  std::vector<const Calibration*> calibrations = {&CalZero(), &CalValue()};
  if (state_.setup.withSpan2) calibrations.push_back(&CalValue2());
  for (const Calibration* calibration : calibrations) {
    auto* step = new GuideStep(*calibration, state_, *jobs_, this);
    const std::size_t index = steps_.size();
    connect(step, &GuideStep::Next, this, [this, index] {
      Guarded([&] { index + 1 < steps_.size() ? ShowStep(index + 1) : ShowResult(); });
    });
    pages_->addWidget(step);
    steps_.push_back(step);
  }
  channel_->setEnabled(false);
}

void GuideWindow::ShowStep(std::size_t index) {
  pages_->setCurrentWidget(steps_[index]);
  steps_[index]->Enter();
}

// The result page shows the step as it ended, whether or not the store
// took it.
void GuideWindow::SaveRecord(CalibrationRecord& record) {
  const auto shown = std::find_if(state_.records.begin(), state_.records.end(),
                                  [&](const CalibrationRecord& r) { return r.id == record.id; });
  if (record.id != 0 && shown != state_.records.end()) {
    *shown = record;
  } else {
    state_.records.push_back(record);
  }
  try {
    if (record.id != 0) {
      panel_.store().Complete(record);
    } else {
      record.id = panel_.store().Add(record);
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
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(QStringLiteral("<b>Результат калибровки</b>"), page));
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

// One column per step recorded, one row per field.
void GuideWindow::ShowResult() {
  const char separator = UserDecimalSeparator();
  const QStringList captions = RecordCaptions();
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
      result_->setItem(static_cast<int>(row), static_cast<int>(column),
                       new QTableWidgetItem(fields[row].text));
    }
  }
  result_->setHorizontalHeaderLabels(columns);
  result_->resizeColumnsToContents();

  QString sensitivity;
  for (const CalibrationRecord& record : state_.records) {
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
    ShowError(QString::fromUtf8(error.what()));
  }
  sensitivityHistory_->setRowCount(0);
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
  if (!path.isEmpty()) {
    WriteCertificate(path, state_.records, UserDecimalSeparator());
  }
}

}  // namespace zorit::ui
