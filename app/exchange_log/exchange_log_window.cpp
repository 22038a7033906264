/*
 * Builds the log window and keeps its table, filter and exported text in step. The table shows
 * either the log model itself or the filter in front of it, and ApplyFilter switches between them.
 * Row numbers taken from the table pass through LogRow before the log is read, so copying and
 * saving give the rows the technician sees. Each logged exchange arrives through the Added signal,
 * which widens the reason column if needed and scrolls down while the newest row is being
 * followed.
 */
#include "app/exchange_log/exchange_log_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "app/exchange_log/exchange_log_filter.h"
#include "app/exchange_log/exchange_log_model.h"
#include "app/files/file_failure.h"
#include "app/support/error_box.h"
#include "app/support/file_chooser.h"
#include "app/support/window_geometry.h"

namespace zorit::ui {
namespace {

const QString kGeometryKey = QStringLiteral("ExchangeLogWindow");
constexpr QSize kDefaultSize{1200, 440};
constexpr int kRowHeight = 18;

struct ColumnWidth {
  int column;
  int width;
};
// The reason column is left out: as the last section it stretches, and FitReasons widens it to its
// text.
constexpr ColumnWidth kColumnWidths[] = {
    {ExchangeLogModel::kTime, 95},      {ExchangeLogModel::kWhat, 215},
    {ExchangeLogModel::kRequest, 230},  {ExchangeLogModel::kReply, 260},
    {ExchangeLogModel::kDuration, 125}, {ExchangeLogModel::kOutcome, 50},
};

// The rows are numbers in the log model, not in a filtered table. Every line ends with a newline,
// and an empty list gives the header alone.
QString Lines(const ExchangeLogModel& model, const QList<int>& rows) {
  QString text = model.HeaderLine() + QLatin1Char('\n');
  for (const int row : rows) {
    text += model.RowLine(row) + QLatin1Char('\n');
  }
  return text;
}

}  // namespace

// The model is held by reference and must outlive the window.
ExchangeLogWindow::ExchangeLogWindow(ExchangeLogModel& model, ChooseFileToWrite chooseFile,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window),
      model_(model),
      chooseFile_(std::move(chooseFile)),
      filter_(new ExchangeLogFilter(model, this)),
      table_(new QTableView(this)),
      pause_(new QPushButton(QStringLiteral("Пауза"), this)),
      failuresOnly_(new QCheckBox(QStringLiteral("Только ошибки"), this)),
      channel_(new QComboBox(this)) {
  setObjectName(QStringLiteral("ExchangeLogWindow"));
  setWindowTitle(QStringLiteral("Журнал обмена"));

  table_->setObjectName(QStringLiteral("ExchangeLogTable"));
  table_->setModel(&model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  // Fixed heights spare the table from measuring rows, which matters with thousands of them.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  table_->horizontalHeader()->setStretchLastSection(true);
  for (const ColumnWidth& column : kColumnWidths) {
    table_->setColumnWidth(column.column, column.width);
  }

  auto* clear = new QPushButton(QStringLiteral("Очистить"), this);
  auto* copy = new QPushButton(QStringLiteral("Копировать"), this);
  auto* save = new QPushButton(QStringLiteral("Сохранить…"), this);
  clear->setObjectName(QStringLiteral("ButtonClearLog"));
  pause_->setObjectName(QStringLiteral("ButtonPauseLog"));
  copy->setObjectName(QStringLiteral("ButtonCopyLog"));
  save->setObjectName(QStringLiteral("ButtonSaveLog"));
  pause_->setCheckable(true);
  // The log may have been paused before this window was created, so the button starts from the
  // model's state.
  pause_->setChecked(model_.Paused());

  failuresOnly_->setObjectName(QStringLiteral("CheckBoxLogFailuresOnly"));
  channel_->setObjectName(QStringLiteral("ComboBoxLogChannel"));
  // Each item carries the number that ApplyFilter hands to the filter, so the captions can change
  // freely.
  channel_->addItem(QStringLiteral("Оба канала"), ExchangeLogFilter::kAllChannels);
  channel_->addItem(QStringLiteral("Канал 1"), 1);
  channel_->addItem(QStringLiteral("Канал 2"), 2);

  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {clear, pause_, copy, save}) {
    buttons->addWidget(button);
  }
  buttons->addStretch();
  buttons->addWidget(failuresOnly_);
  buttons->addWidget(channel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_);
  layout->addLayout(buttons);

  connect(clear, &QPushButton::clicked, &model_, &ExchangeLogModel::Clear);
  connect(pause_, &QPushButton::toggled, this, [this](bool paused) { model_.SetPaused(paused); });
  connect(copy, &QPushButton::clicked, this, [this] { Guarded([this] { CopyRows(); }); });
  connect(save, &QPushButton::clicked, this, [this] { Guarded([this] { SaveAsText(); }); });
  // The view follows the newest row unless the technician scrolled away
  // from the bottom to read older ones.
  QScrollBar* scroll = table_->verticalScrollBar();
  // An inserted row raises the maximum without moving the value, so this does not fire and
  // following stays on until the Added slot scrolls. Scrolling back to the bottom by hand turns
  // following on again.
  connect(scroll, &QScrollBar::valueChanged, this,
          [this, scroll](int value) { followNewest_ = value == scroll->maximum(); });
  connect(&model_, &ExchangeLogModel::Added, this, [this] {
    // The count comes from the model on show, which may be the filter: it can be 0 while the log
    // has rows. If the new exchange was filtered out, the last shown row is merely measured again.
    const int shown = table_->model()->rowCount();
    if (shown > 0) {
      FitReasons(shown - 1, shown - 1);
    }
    FollowNewRows();
  });
  // Connected after the combo box is filled, because adding its first item changes the current
  // index and would run ApplyFilter during construction.
  connect(failuresOnly_, &QCheckBox::toggled, this, &ExchangeLogWindow::ApplyFilter);
  connect(channel_, &QComboBox::currentIndexChanged, this, &ExchangeLogWindow::ApplyFilter);

  // The log may already hold rows. With an empty one the range is 0 to -1 and nothing is measured.
  FitReasons(0, model_.rowCount() - 1);
  RestoreGeometry(*this, kGeometryKey, kDefaultSize);
}

ExchangeLogWindow::~ExchangeLogWindow() {
  // When the base destructor runs, the hideEvent override can no longer be reached, so a window
  // destroyed while visible is saved here.
  SaveGeometry(*this, kGeometryKey);
}

void ExchangeLogWindow::hideEvent(QHideEvent* event) {
  SaveGeometry(*this, kGeometryKey);
  QWidget::hideEvent(event);
}

// The whole log is shown straight from its model, which a full log changes
// in place; the filter stands between only while it leaves rows out.
void ExchangeLogWindow::ApplyFilter() {
  filter_->SetFailuresOnly(failuresOnly_->isChecked());
  filter_->SetChannel(channel_->currentData().toInt());
  QAbstractItemModel* shown =
      filter_->Narrowed() ? static_cast<QAbstractItemModel*>(filter_) : &model_;
  // Setting a model replaces the selection model and loses the selection, so it is done only on a
  // real switch.
  if (table_->model() != shown) {
    table_->setModel(shown);
  }
  FitReasons(0, shown->rowCount() - 1);
  // Set after the switch, since changing the rows can move the scroll bar and clear the flag. A
  // new filter choice therefore starts at the newest row.
  followNewest_ = true;
  FollowNewRows();
}

int ExchangeLogWindow::LogRow(int shownRow) const {
  // If the filter shows just log rows 4 and 9, shown row 1 is log row 9; without the filter the
  // numbers are the same.
  return table_->model() == filter_ ? filter_->LogRow(shownRow) : shownRow;
}

QList<int> ExchangeLogWindow::ShownRows() const {
  QList<int> rows;
  for (int row = 0; row < table_->model()->rowCount(); ++row) {
    rows << LogRow(row);
  }
  return rows;
}

void ExchangeLogWindow::FitReasons(int firstShownRow, int lastShownRow) {
  const QAbstractItemModel& shown = *table_->model();
  int widest = table_->columnWidth(ExchangeLogModel::kReason);
  // The cost grows with the range: a new exchange measures one row, while opening the window or
  // changing the filter measures them all.
  for (int row = std::max(firstShownRow, 0); row <= lastShownRow; ++row) {
    widest = std::max(
        widest, table_->sizeHintForIndex(shown.index(row, ExchangeLogModel::kReason)).width());
  }
  if (widest > table_->columnWidth(ExchangeLogModel::kReason)) {
    table_->setColumnWidth(ExchangeLogModel::kReason, widest);
  }
}

void ExchangeLogWindow::FollowNewRows() {
  // The flag is left alone while the window is hidden, so following resumes with the next exchange
  // after it is shown.
  if (followNewest_ && isVisible()) {
    table_->scrollToBottom();
  }
}

void ExchangeLogWindow::CopyRows() {
  QList<int> rows;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
    rows << LogRow(index.row());
  }
  // Selected rows need not come in table order; sorting puts the text in log order, oldest first.
  std::sort(rows.begin(), rows.end());
  QApplication::clipboard()->setText(Lines(model_, rows.isEmpty() ? ShownRows() : rows));
}

void ExchangeLogWindow::SaveAsText() {
  const QString path =
      chooseFile_(this, {QStringLiteral("Сохранить журнал обмена"),
                         QStringLiteral("журнал-обмена.txt"), QStringLiteral("Текст (*.txt)")});
  if (path.isEmpty()) {
    return;
  }
  QFile file(path);
  // Built after the file is chosen, so exchanges logged while the dialog was open are included.
  const QByteArray text = Lines(model_, ShownRows()).toUtf8();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
    throw std::runtime_error(QStringLiteral("Не удалось записать журнал в файл %1: %2")
                                 .arg(QDir::toNativeSeparators(path), WriteFailureReason(file))
                                 .toStdString());
  }
}

}  // namespace zorit::ui
