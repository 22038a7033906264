#include "app/calibration/records_window.h"

#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/calibration/certificate.h"
#include "app/calibration/record_fields.h"
#include "app/support/decimal_separator.h"
#include "app/support/error_box.h"
#include "app/support/file_chooser.h"
#include "app/support/window_geometry.h"
#include "records/record_export.h"
#include "records/record_store.h"

namespace zorit::ui {
namespace {

const QString kGeometryKey = QStringLiteral("RecordsWindow");
constexpr QSize kDefaultSize{900, 480};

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

}  // namespace

RecordsWindow::RecordsWindow(Store store, ChooseFileToWrite chooseFile, QWidget* parent)
    : QWidget(parent, Qt::Window),
      store_(std::move(store)),
      chooseFile_(std::move(chooseFile)),
      tag_(new QLineEdit(this)),
      channel_(new QComboBox(this)),
      table_(new QTableWidget(this)) {
  setObjectName(QStringLiteral("RecordsWindow"));
  setWindowTitle(QStringLiteral("Записи калибровок"));
  tag_->setObjectName(QStringLiteral("LineEditRecordsTag"));
  tag_->setPlaceholderText(QStringLiteral("все приборы"));
  channel_->setObjectName(QStringLiteral("ComboBoxRecordsChannel"));
  channel_->addItems(
      {QStringLiteral("Все каналы"), QStringLiteral("Канал 1"), QStringLiteral("Канал 2")});
  table_->setObjectName(QStringLiteral("TableWidgetRecords"));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  const QStringList captions = RecordCaptions();
  table_->setColumnCount(static_cast<int>(captions.size()));
  table_->setHorizontalHeaderLabels(captions);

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

  auto* filter = new QHBoxLayout;
  filter->addWidget(new QLabel(QStringLiteral("Метка прибора:"), this));
  filter->addWidget(tag_);
  filter->addWidget(channel_);
  filter->addStretch();
  filter->addWidget(csv);
  filter->addWidget(pdf);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filter);
  layout->addWidget(table_);
  RestoreGeometry(*this, kGeometryKey, kDefaultSize);
}

RecordsWindow::~RecordsWindow() {
  SaveGeometry(*this, kGeometryKey);
}

void RecordsWindow::showEvent(QShowEvent* event) {
  Guarded([this] { Reload(); });
  QWidget::showEvent(event);
}

void RecordsWindow::hideEvent(QHideEvent* event) {
  SaveGeometry(*this, kGeometryKey);
  QWidget::hideEvent(event);
}

// The table keeps what it showed when the store cannot be read.
void RecordsWindow::Reload() {
  RecordFilter filter;
  if (const QString tag = tag_->text().trimmed(); !tag.isEmpty()) filter.tag = tag.toStdString();
  if (channel_->currentIndex() > 0) filter.channel = channel_->currentIndex();
  std::vector<CalibrationRecord> records = store_().List(filter);
  shown_ = std::move(records);
  const char separator = UserDecimalSeparator();
  table_->clearContents();
  table_->setRowCount(static_cast<int>(shown_.size()));
  for (std::size_t row = 0; row < shown_.size(); ++row) {
    const std::vector<RecordField> fields = RecordFields(shown_[row], separator);
    for (std::size_t column = 0; column < fields.size(); ++column) {
      table_->setItem(static_cast<int>(row), static_cast<int>(column),
                      new QTableWidgetItem(fields[column].text));
    }
  }
  table_->resizeColumnsToContents();
}

// What the table shows, filter included.
void RecordsWindow::ExportCsv() {
  const QString path = chooseFile_(
      this, {QStringLiteral("Экспорт записей калибровок"),
             QStringLiteral("калибровки-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate)),
             QStringLiteral("CSV (*.csv)")});
  if (!path.isEmpty()) {
    WriteFile(path, RecordsCsv(shown_, UserDecimalSeparator()));
  }
}

void RecordsWindow::SaveSelectedCertificate() {
  const int row = table_->currentRow();
  if (row < 0 || static_cast<std::size_t>(row) >= shown_.size() ||
      table_->selectedItems().isEmpty()) {
    throw std::runtime_error("Выберите запись в таблице.");
  }
  const CalibrationRecord& record = shown_[static_cast<std::size_t>(row)];
  const QString path = chooseFile_(this, {QStringLiteral("Сохранить протокол калибровки"),
                                          QStringLiteral("протокол-%1-канал-%2.pdf")
                                              .arg(QString::fromStdString(record.tag))
                                              .arg(record.channel),
                                          QStringLiteral("PDF (*.pdf)")});
  if (!path.isEmpty()) {
    WriteCertificate(path, std::span<const CalibrationRecord>(&record, 1), UserDecimalSeparator());
  }
}

}  // namespace zorit::ui
