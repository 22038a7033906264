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

#include "app/calibration/bump_certificate.h"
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

// The cylinder's concentration and, when it was given, its unit.
QString BumpGas(const BumpRecord& r, char separator) {
  const QString number = BumpNumber(r.gasConcentration, separator);
  return r.gasUnit.empty() ? number : number + QLatin1Char(' ') + QString::fromStdString(r.gasUnit);
}

QString BumpStateText(const DueEntry& entry, std::optional<DueState> state) {
  return QString::fromStdString(BumpStateWords(entry, state));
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
  return QString::fromStdString(CalibrationStateWords(entry, state));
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

// The records of the table's rows selected, in the table's order; shown
// holds a record a row.
template <class Record>
std::vector<Record> SelectedOf(const QTableWidget& table, const std::vector<Record>& shown) {
  std::vector<Record> selected;
  for (std::size_t row = 0; row < shown.size(); ++row) {
    if (table.selectionModel()->isRowSelected(static_cast<int>(row), QModelIndex())) {
      selected.push_back(shown[row]);
    }
  }
  return selected;
}

template <class Record>
std::set<std::int64_t> IdsOf(const std::vector<Record>& records) {
  std::set<std::int64_t> ids;
  for (const Record& record : records) ids.insert(record.id);
  return ids;
}

// What the file dialog of a protocol says: its caption, and the first word
// of the name it offers.
struct ProtocolFile {
  QString caption;
  QString stem;
};

// Asks where the protocol of the records selected goes, naming the file by
// the first one's tag and channel, and writes it there; nothing selected is
// refused with none.
template <class Record, class Write>
void SaveProtocol(QWidget* parent, const RecordsWindow::ChooseFileToWrite& choose,
                  const std::vector<Record>& selected, const char* none, const ProtocolFile& file,
                  Write write) {
  if (selected.empty()) throw std::runtime_error(none);
  const Record& first = selected.front();
  const ChosenFile chosen = choose(parent, {file.caption,
                                            QStringLiteral("%1-%2-канал-%3.pdf")
                                                .arg(file.stem, QString::fromStdString(first.tag))
                                                .arg(first.channel),
                                            QStringLiteral("PDF (*.pdf)")});
  if (!chosen.path.isEmpty()) write(chosen.path);
}

// The rows of these records selected again once the table is filled anew:
// a record another program added moves the rows, and a certificate must
// cover what the technician chose.
template <class Record>
void Reselect(QTableWidget& table, const std::vector<Record>& shown,
              const std::set<std::int64_t>& ids) {
  if (ids.empty()) return;
  QItemSelection keep;
  for (std::size_t row = 0; row < shown.size(); ++row) {
    if (ids.contains(shown[row].id)) {
      const QModelIndex index = table.model()->index(static_cast<int>(row), 0);
      keep.select(index, index);
    }
  }
  table.selectionModel()->select(keep,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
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
  // One button for both kinds of protocol, as the tab shown says.
  const auto sayWhichProtocol = [this, pdf] {
    pdf->setToolTip(tabs_->currentWidget() == bumpTable_
                        ? QStringLiteral("Протокол бамп-теста выбранных тестов, PDF")
                        : QStringLiteral("Протокол калибровки выбранных записей, PDF"));
  };
  sayWhichProtocol();
  connect(tabs_, &QTabWidget::currentChanged, this, sayWhichProtocol);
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
  std::erase_if(due, [this](const DueEntry& e) { return !Matches(e.tag, e.channel); });

  const std::set<std::int64_t> selected = IdsOf(SelectedRecords());
  const std::set<std::int64_t> selectedBumps = IdsOf(SelectedBumps());
  shown_ = std::move(records);
  shownBumps_ = std::move(bumps);
  ShowRecords(due);
  ShowBumps();
  ShowDue(due);
  Reselect(*table_, shown_, selected);
  Reselect(*bumpTable_, shownBumps_, selectedBumps);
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
                               BumpGas(r, separator),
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
    dueTable_->setItem(row, static_cast<int>(texts.size()),
                       Cell(BumpStateText(entry, bump), bumpColour));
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
  return SelectedOf(*table_, shown_);
}

std::vector<BumpRecord> RecordsWindow::SelectedBumps() const {
  return SelectedOf(*bumpTable_, shownBumps_);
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

// The protocol of what the tab shown lists: the bump tests' on theirs, the
// calibrations' on the others.
void RecordsWindow::SaveSelectedCertificate() {
  const char separator = UserDecimalSeparator();
  if (tabs_->currentWidget() == bumpTable_) {
    const std::vector<BumpRecord> selected = SelectedBumps();
    SaveProtocol(this, chooseFile_, selected, "Выберите бамп-тест в таблице.",
                 {QStringLiteral("Сохранить протокол бамп-теста"), QStringLiteral("бамп-тест")},
                 [&](const QString& path) {
                   WriteBumpCertificate(path, IssueBumpCertificate(store_(), selected), separator);
                 });
    return;
  }
  const std::vector<CalibrationRecord> selected = SelectedRecords();
  SaveProtocol(this, chooseFile_, selected, "Выберите запись в таблице.",
               {QStringLiteral("Сохранить протокол калибровки"), QStringLiteral("протокол")},
               [&](const QString& path) {
                 WriteCertificate(path, IssueCertificate(store_(), selected), separator);
               });
}

}  // namespace zorit::ui
