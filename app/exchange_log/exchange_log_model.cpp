/*
 * Holds logged exchanges in a ring and turns them into table cells, tooltips, row colours and
 * tab-separated text. Add stores an exchange and signals the change; views then come back through
 * rowCount and data, which read the ring by row. Table cells and text lines share CellText, so
 * they differ in the time column alone. Clear empties the ring but keeps the running count, so a
 * sequence number is not used twice.
 */
#include "app/exchange_log/exchange_log_model.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QStringList>
#include <chrono>

#include "app/main_window/exchange_status.h"

namespace zorit::ui {
namespace {

const QColor kFailedRowColour(0xFF, 0xE4, 0xE1);

qint64 MillisecondsSinceEpoch(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// The text is in local time, which fromMSecsSinceEpoch gives when no time zone is passed.
QString TimeText(const ExchangeRecord& record, const QString& format) {
  return QDateTime::fromMSecsSinceEpoch(MillisecondsSinceEpoch(record.started)).toString(format);
}

QString HexText(const std::vector<std::uint8_t>& bytes) {
  return QString::fromStdString(HexBytes(bytes));
}

QString DurationText(const ExchangeRecord& record) {
  // A count of 12345 shows as 12.3 under the milliseconds heading. QString::number ignores the
  // locale, so the separator is a point.
  return QString::number(static_cast<double>(record.duration.count()) / 1000.0, 'f', 1);
}

// A good exchange with nothing stale needs no reason.
QString ReasonText(const ExchangeRecord& record) {
  // A successful exchange that discarded stale bytes still gets a reason, although its row is not
  // coloured as failed.
  if (record.status == kReplyOk && record.outcome == ExchangeOutcome::Good &&
      record.staleBytesDiscarded == 0) {
    return {};
  }
  return QString::fromStdString(DescribeOutcomeWithBytes(record));
}

const QStringList& ColumnTitles() {
  // The order must match the Column enum, because headerData picks a title by column number.
  static const QStringList titles = {QStringLiteral("Время"),
                                     QStringLiteral("Обмен"),
                                     QStringLiteral("Запрос"),
                                     QStringLiteral("Ответ"),
                                     QStringLiteral("Длительность, мс"),
                                     QStringLiteral("Итог"),
                                     QStringLiteral("Причина")};
  return titles;
}

}  // namespace

ExchangeLogModel::ExchangeLogModel(QObject* parent, std::size_t capacity)
    : QAbstractTableModel(parent), entries_(capacity) {}

void ExchangeLogModel::Add(const ExchangeWhat& what, const ExchangeRecord& record) {
  // A skipped exchange takes no sequence number, so the numbering has no gap after a pause.
  if (paused_) {
    return;
  }
  if (entries_.Full()) {
    // Every row now shows the one after it: one change of content instead
    // of a row removed and a row inserted, which would make a view shift
    // ten thousand rows' worth of bookkeeping on every exchange.
    entries_.Push({what, record});
    ++added_;
    // The row count stays the same, so a selection keeps its row number and now covers the
    // exchange one later.
    emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
    emit Added();
    return;
  }
  // The size before the push is the new row's number: with 5 entries the new one is row 5. Views
  // must hear of the insertion before the ring grows, and Added comes last so that its slots
  // already find the row.
  const int row = static_cast<int>(entries_.Size());
  beginInsertRows({}, row, row);
  entries_.Push({what, record});
  ++added_;
  endInsertRows();
  emit Added();
}

void ExchangeLogModel::Clear() {
  beginResetModel();
  entries_.Clear();
  endResetModel();
}

// The row must lie between 0 and rowCount() - 1; data checks this before it calls.
const LoggedExchange& ExchangeLogModel::Entry(int row) const {
  return entries_[static_cast<std::size_t>(row)];
}

QString ExchangeLogModel::CellText(const LoggedExchange& entry, int column) const {
  switch (column) {
    case kTime:
      return TimeText(entry.record, QStringLiteral("HH:mm:ss.zzz"));
    case kWhat:
      return QString::fromStdString(DescribeExchange(entry.what));
    case kRequest:
      return HexText(entry.record.request);
    case kReply:
      return HexText(entry.record.reply);
    case kDuration:
      return DurationText(entry.record);
    case kOutcome:
      return ExchangeStatusText(entry.record.status);
    case kReason:
      return ReasonText(entry.record);
    default:
      return {};
  }
}

QString ExchangeLogModel::HeaderLine() const {
  return ColumnTitles().join(QLatin1Char('\t'));
}

QString ExchangeLogModel::RowLine(int row) const {
  const LoggedExchange& entry = Entry(row);
  QStringList cells;
  cells << TimeText(entry.record, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
  // The time cell is already in place with its date, so the loop starts at the second column and
  // the line has as many cells as the header.
  for (int column = kWhat; column < kColumnCount; ++column) {
    cells << CellText(entry, column);
  }
  return cells.join(QLatin1Char('\t'));
}

int ExchangeLogModel::rowCount(const QModelIndex& parent) const {
  // Cells have no children, so a valid parent must report no rows.
  return parent.isValid() ? 0 : static_cast<int>(entries_.Size());
}

int ExchangeLogModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant ExchangeLogModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) {
    return {};
  }
  const LoggedExchange& entry = Entry(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return CellText(entry, index.column());
    case Qt::ToolTipRole:
      return index.column() == kTime
                 ? TimeText(entry.record, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                 : CellText(entry, index.column());
    case Qt::BackgroundRole:
      // An empty variant leaves the view's own background in place.
      return entry.record.status == kReplyOk ? QVariant() : QBrush(kFailedRowColour);
    default:
      return {};
  }
}

QVariant ExchangeLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < kColumnCount) {
    return ColumnTitles()[section];
  }
  return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace zorit::ui
