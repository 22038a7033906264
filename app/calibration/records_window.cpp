#include "app/calibration/records_window.h"

#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "app/calibration/certificate.h"
#include "app/calibration/record_fields.h"
#include "app/files/csv_forms.h"
#include "app/support/decimal_separator.h"
#include "app/support/error_box.h"
#include "app/support/file_chooser.h"
#include "app/support/window_geometry.h"
#include "records/due_dates.h"
#include "records/record_export.h"

namespace zorit::ui {
namespace {

const QString kGeometryKey = QStringLiteral("RecordsWindow");
constexpr QSize kDefaultSize{900, 480};

const QString kDueCaption = QStringLiteral("Срок");
const QString kNeverText = QStringLiteral("не калибровался");
const QString kNoBumpText = QStringLiteral("не проводился");

// What a technician reads of a bump test first, as zorit records --bumps
// lists it; the rest is in the CSV and JSON.
const QStringList kBumpCaptions = {QStringLiteral("время"),
                                   QStringLiteral("метка"),
                                   QStringLiteral("канал"),
                                   QStringLiteral("устройство"),
                                   QStringLiteral("газ"),
                                   QStringLiteral("фон"),
                                   QStringLiteral("пик"),
                                   QStringLiteral("t50, с"),
                                   QStringLiteral("t90, с"),
                                   QStringLiteral("до тревоги, с"),
                                   QStringLiteral("восстановление, с"),
                                   QStringLiteral("результат"),
                                   QStringLiteral("причина")};

QString BumpNumber(const std::optional<double>& value, char separator) {
  if (!value) return {};
  QString text = QString::number(*value, 'f', 2);
  if (separator != '.') text.replace(QLatin1Char('.'), QLatin1Char(separator));
  return text;
}

QString BumpStateText(std::optional<DueState> state) {
  if (!state) return kNoBumpText;
  switch (*state) {
    case DueState::kOverdue:
      return QStringLiteral("просрочен");
    case DueState::kDueSoon:
      return QStringLiteral("скоро");
    case DueState::kCurrent:
      break;
  }
  return QStringLiteral("в срок");
}

void WriteFile(const QString& path, const std::string& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size()) ||
      !file.flush()) {
    throw std::runtime_error(
        QStringLiteral("Файл %1 не записан: %2").arg(path, file.errorString()).toStdString());
  }
}

std::chrono::year_month_day Today() {
  const QDate today = QDate::currentDate();
  return std::chrono::year_month_day{std::chrono::year{today.year()},
                                     std::chrono::month{static_cast<unsigned>(today.month())},
                                     std::chrono::day{static_cast<unsigned>(today.day())}};
}

QString DateText(const std::optional<std::chrono::year_month_day>& date) {
  return date ? QString::fromStdString(zorit::DateText(*date)) : QString();
}

QString StateText(const DueEntry& entry, DueState state) {
  if (!entry.lastPassed) return kNeverText;
  switch (state) {
    case DueState::kOverdue:
      return QStringLiteral("просрочена");
    case DueState::kDueSoon:
      return QStringLiteral("скоро");
    case DueState::kCurrent:
      break;
  }
  return QStringLiteral("в срок");
}

// The colour a cell of a channel in this state is shown in; none when it is
// current.
std::optional<QColor> StateColour(DueState state) {
  switch (state) {
    case DueState::kOverdue:
      return RecordsWindow::OverdueColour();
    case DueState::kDueSoon:
      return RecordsWindow::DueSoonColour();
    case DueState::kCurrent:
      break;
  }
  return std::nullopt;
}

QTableWidgetItem* Cell(const QString& text, std::optional<QColor> colour) {
  auto* item = new QTableWidgetItem(text);
  if (colour) item->setBackground(*colour);
  return item;
}

}  // namespace

RecordsWindow::RecordsWindow(Store store, ChooseFileToWrite chooseFile, QWidget* parent)
    : QWidget(parent, Qt::Window),
      store_(std::move(store)),
      chooseFile_(std::move(chooseFile)),
      tag_(new QLineEdit(this)),
      channel_(new QComboBox(this)),
      tabs_(new QTabWidget(this)),
      table_(new QTableWidget(this)),
      bumpTable_(new QTableWidget(this)),
      dueTable_(new QTableWidget(this)),
      follow_(new QTimer(this)) {
  setObjectName(QStringLiteral("RecordsWindow"));
  setWindowTitle(QStringLiteral("Записи калибровок"));
  tag_->setObjectName(QStringLiteral("LineEditRecordsTag"));
  tag_->setPlaceholderText(QStringLiteral("все приборы"));
  tag_->setToolTip(QStringLiteral("Часть метки, в любом регистре"));
  channel_->setObjectName(QStringLiteral("ComboBoxRecordsChannel"));
  channel_->addItems(
      {QStringLiteral("Все каналы"), QStringLiteral("Канал 1"), QStringLiteral("Канал 2")});

  table_->setObjectName(QStringLiteral("TableWidgetRecords"));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Several steps (a zero and its spans) go on one certificate.
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  QStringList captions = RecordCaptions();
  captions << kDueCaption;
  table_->setColumnCount(static_cast<int>(captions.size()));
  table_->setHorizontalHeaderLabels(captions);
  // The due date last among the columns, so the record's fields keep the
  // export's order, and shown beside the result, where it is read with it.
  const auto result = static_cast<int>(captions.indexOf(QStringLiteral("результат")));
  if (result >= 0) {
    table_->horizontalHeader()->moveSection(static_cast<int>(captions.size()) - 1, result + 1);
  }

  dueTable_->setObjectName(QStringLiteral("TableWidgetRecordsDue"));
  dueTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  dueTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
  const QStringList dueCaptions = {QStringLiteral("состояние"),
                                   QStringLiteral("метка"),
                                   QStringLiteral("канал"),
                                   QStringLiteral("устройство"),
                                   QStringLiteral("последняя калибровка"),
                                   QStringLiteral("интервал, мес"),
                                   kDueCaption,
                                   QStringLiteral("дней"),
                                   QStringLiteral("бамп-тест"),
                                   QStringLiteral("срок бамп-теста")};
  dueTable_->setColumnCount(static_cast<int>(dueCaptions.size()));
  dueTable_->setHorizontalHeaderLabels(dueCaptions);

  bumpTable_->setObjectName(QStringLiteral("TableWidgetRecordsBumps"));
  bumpTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  bumpTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
  bumpTable_->setColumnCount(static_cast<int>(kBumpCaptions.size()));
  bumpTable_->setHorizontalHeaderLabels(kBumpCaptions);

  tabs_->setObjectName(QStringLiteral("TabWidgetRecords"));
  tabs_->addTab(table_, QStringLiteral("Все записи"));
  tabs_->addTab(dueTable_, QStringLiteral("Просроченные и скоро"));
  tabs_->addTab(bumpTable_, QStringLiteral("Бамп-тесты"));

  auto* csv = new QPushButton(QStringLiteral("Экспорт в CSV…"), this);
  csv->setObjectName(QStringLiteral("ButtonRecordsCsv"));
  auto* pdf = new QPushButton(QStringLiteral("Протокол выбранной…"), this);
  pdf->setObjectName(QStringLiteral("ButtonRecordsPdf"));
  connect(csv, &QPushButton::clicked, this, [this] { Guarded([this] { ExportCsv(); }); });
  connect(pdf, &QPushButton::clicked, this,
          [this] { Guarded([this] { SaveSelectedCertificate(); }); });
  connect(tag_, &QLineEdit::textChanged, this, [this] { Guarded([this] { Reload(); }); });
  connect(channel_, &QComboBox::currentIndexChanged, this,
          [this] { Guarded([this] { Reload(); }); });

  // SQLite counts the commits of other connections to the file (PRAGMA
  // data_version): one look at the file's header tells whether zorit or
  // another panel wrote, on any file system, where a watch of the file
  // itself misses writes on network shares and can lose the file when it
  // is replaced.
  follow_->setInterval(kFollowIntervalMs);
  connect(follow_, &QTimer::timeout, this, [this] { FollowStore(); });

  auto* filter = new QHBoxLayout;
  filter->addWidget(new QLabel(QStringLiteral("Метка прибора:"), this));
  filter->addWidget(tag_);
  filter->addWidget(channel_);
  filter->addStretch();
  filter->addWidget(csv);
  filter->addWidget(pdf);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filter);
  layout->addWidget(tabs_);
  RestoreGeometry(*this, kGeometryKey, kDefaultSize);
}

RecordsWindow::~RecordsWindow() {
  SaveGeometry(*this, kGeometryKey);
}

void RecordsWindow::showEvent(QShowEvent* event) {
  Guarded([this] { Reload(); });
  follow_->start();
  QWidget::showEvent(event);
}

void RecordsWindow::hideEvent(QHideEvent* event) {
  follow_->stop();
  SaveGeometry(*this, kGeometryKey);
  QWidget::hideEvent(event);
}

// A part of the tag in any case, Cyrillic too: the technician types "кс" for
// "КС-12". SQLite's own comparison folds the case of ASCII letters alone, so
// the records are sifted here.
bool RecordsWindow::Matches(const std::string& tag, int channel) const {
  if (channel_->currentIndex() > 0 && channel != channel_->currentIndex()) return false;
  const QString part = tag_->text().trimmed();
  return part.isEmpty() || QString::fromStdString(tag).contains(part, Qt::CaseInsensitive);
}

// The tables keep what they showed when the store cannot be read.
void RecordsWindow::Reload() {
  RecordStore& store = store_();
  RecordFilter filter;
  if (channel_->currentIndex() > 0) filter.channel = channel_->currentIndex();
  std::vector<CalibrationRecord> records = store.List(filter);
  std::vector<DueEntry> due = store.DueList();
  std::vector<BumpRecord> bumps = store.ListBumps({.tag = std::nullopt, .channel = filter.channel});
  seen_ = store.Changes();
  std::erase_if(records, [this](const CalibrationRecord& r) { return !Matches(r.tag, r.channel); });
  std::erase_if(bumps, [this](const BumpRecord& r) { return !Matches(r.tag, r.channel); });
  shownBumps_ = std::move(bumps);
  std::erase_if(due, [this](const DueEntry& e) { return !Matches(e.tag, e.channel); });

  std::set<std::int64_t> selected;
  for (const CalibrationRecord& record : SelectedRecords()) selected.insert(record.id);
  shown_ = std::move(records);
  ShowRecords(due);
  ShowBumps();
  ShowDue(due);
  if (!selected.empty()) {
    QItemSelection keep;
    for (std::size_t row = 0; row < shown_.size(); ++row) {
      if (selected.contains(shown_[row].id)) {
        const QModelIndex index = table_->model()->index(static_cast<int>(row), 0);
        keep.select(index, index);
      }
    }
    table_->selectionModel()->select(
        keep, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
}

void RecordsWindow::ShowRecords(const std::vector<DueEntry>& due) {
  std::map<std::pair<std::string, int>, const DueEntry*> dueOf;
  for (const DueEntry& entry : due) dueOf[{entry.tag, entry.channel}] = &entry;
  const auto today = Today();
  const char separator = UserDecimalSeparator();
  const int dueColumn = table_->columnCount() - 1;
  table_->clearContents();
  table_->setRowCount(static_cast<int>(shown_.size()));
  for (std::size_t row = 0; row < shown_.size(); ++row) {
    const CalibrationRecord& record = shown_[row];
    const std::vector<RecordField> fields = RecordFields(record, separator);
    for (std::size_t column = 0; column < fields.size(); ++column) {
      table_->setItem(static_cast<int>(row), static_cast<int>(column),
                      new QTableWidgetItem(fields[column].text));
    }
    // A channel with nothing but an unfinished row has no entry: nothing
    // is known to plan by.
    const auto found = dueOf.find({record.tag, record.channel});
    if (found != dueOf.end()) {
      const DueEntry& entry = *found->second;
      const DueState state = StateOf(entry, today, kSoonDays);
      table_->setItem(
          static_cast<int>(row), dueColumn,
          Cell(entry.nextDue ? DateText(entry.nextDue) : kNeverText, StateColour(state)));
    }
  }
  table_->resizeColumnsToContents();
}

// A failed or interrupted test is marked in the colour of a channel
// overdue: the sensor did not show it sees gas.
void RecordsWindow::ShowBumps() {
  const char separator = UserDecimalSeparator();
  bumpTable_->clearContents();
  bumpTable_->setRowCount(static_cast<int>(shownBumps_.size()));
  for (std::size_t row = 0; row < shownBumps_.size(); ++row) {
    const BumpRecord& r = shownBumps_[row];
    const bool passed = r.finished && r.result == kBumpPassedKey;
    const std::optional<QColor> colour =
        passed ? std::nullopt : std::optional<QColor>(OverdueColour());
    const QStringList texts = {QString::fromStdString(r.time),
                               QString::fromStdString(r.tag),
                               QString::number(r.channel),
                               QString::fromStdString(r.channelName),
                               BumpNumber(r.gasConcentration, separator),
                               BumpNumber(r.baseline, separator),
                               BumpNumber(r.peak, separator),
                               BumpNumber(r.t50, separator),
                               BumpNumber(r.t90, separator),
                               BumpNumber(r.alarm, separator),
                               BumpNumber(r.recovery, separator),
                               QString::fromUtf8(BumpResultText(r)),
                               QString::fromStdString(r.reason)};
    for (int column = 0; column < texts.size(); ++column) {
      bumpTable_->setItem(static_cast<int>(row), column, Cell(texts[column], colour));
    }
  }
  bumpTable_->resizeColumnsToContents();
}

// A channel is listed when its calibration or its bump test is late or due
// soon; each part of the row in the colour of its own state, so a row with
// a calibration in time and a bump test overdue shows which is late.
void RecordsWindow::ShowDue(const std::vector<DueEntry>& due) {
  const auto today = Today();
  dueTable_->clearContents();
  dueTable_->setRowCount(0);
  for (const DueEntry& entry : due) {
    const DueState state = StateOf(entry, today, kSoonDays);
    const std::optional<DueState> bump = BumpStateOf(entry, today, BumpSoonDays(kSoonDays));
    if (state == DueState::kCurrent && (!bump || *bump == DueState::kCurrent)) continue;
    const int row = dueTable_->rowCount();
    dueTable_->insertRow(row);
    const std::optional<QColor> colour = StateColour(state);
    const QStringList texts = {
        StateText(entry, state),
        QString::fromStdString(entry.tag),
        QString::number(entry.channel),
        QString::fromStdString(entry.channelName),
        DateText(entry.lastPassed),
        QString::number(entry.intervalMonths),
        DateText(entry.nextDue),
        entry.nextDue ? QString::number(DaysUntil(*entry.nextDue, today)) : QString()};
    for (int column = 0; column < texts.size(); ++column) {
      dueTable_->setItem(row, column, Cell(texts[column], colour));
    }
    const std::optional<QColor> bumpColour = bump ? StateColour(*bump) : std::nullopt;
    dueTable_->setItem(row, static_cast<int>(texts.size()), Cell(BumpStateText(bump), bumpColour));
    dueTable_->setItem(row, static_cast<int>(texts.size()) + 1,
                       Cell(DateText(entry.bumpDue), bumpColour));
  }
  dueTable_->resizeColumnsToContents();
}

// Called by the timer: a file that cannot be read now is looked at again
// on the next round, with no message box every two seconds; the next
// change of the filter or an export says what is wrong.
void RecordsWindow::FollowStore() {
  try {
    if (store_().Changes() != seen_) Reload();
  } catch (const std::exception&) {
  }
}

std::vector<CalibrationRecord> RecordsWindow::SelectedRecords() const {
  std::vector<CalibrationRecord> selected;
  for (std::size_t row = 0; row < shown_.size(); ++row) {
    if (table_->selectionModel()->isRowSelected(static_cast<int>(row), QModelIndex())) {
      selected.push_back(shown_[row]);
    }
  }
  return selected;
}

// What the table shows, filter included.
void RecordsWindow::ExportCsv() {
  const ChosenFile chosen = chooseFile_(
      this, {QStringLiteral("Экспорт записей калибровок"),
             QStringLiteral("калибровки-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate)),
             CsvFilters()});
  if (!chosen.path.isEmpty()) {
    WriteFile(chosen.path,
              RecordsCsv(shown_, UserDecimalSeparator(), CsvFormChosen(chosen.filter)));
  }
}

void RecordsWindow::SaveSelectedCertificate() {
  const std::vector<CalibrationRecord> selected = SelectedRecords();
  if (selected.empty()) {
    throw std::runtime_error("Выберите запись в таблице.");
  }
  const CalibrationRecord& record = selected.front();
  const ChosenFile chosen = chooseFile_(this, {QStringLiteral("Сохранить протокол калибровки"),
                                               QStringLiteral("протокол-%1-канал-%2.pdf")
                                                   .arg(QString::fromStdString(record.tag))
                                                   .arg(record.channel),
                                               QStringLiteral("PDF (*.pdf)")});
  if (!chosen.path.isEmpty()) {
    WriteCertificate(chosen.path, IssueCertificate(store_(), selected), UserDecimalSeparator());
  }
}

}  // namespace zorit::ui
