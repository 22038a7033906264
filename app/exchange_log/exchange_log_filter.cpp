/*
 * A table model that presents chosen rows of the exchange log and takes every cell and header from
 * the log itself. A change of filter or a reset of the log rebuilds the list of shown rows; an
 * added exchange only trims its front and may extend its end. While nothing is narrowed the list
 * stays empty.
 */
#include "app/exchange_log/exchange_log_filter.h"

#include "app/exchange_log/exchange_log_model.h"
#include "link/modbus_rtu.h"

namespace zorit::ui {

ExchangeLogFilter::ExchangeLogFilter(ExchangeLogModel& log, QObject* parent)
    : QAbstractTableModel(parent), log_(log) {
  connect(&log, &ExchangeLogModel::Added, this, &ExchangeLogFilter::TakeNewest);
  connect(&log, &QAbstractItemModel::modelReset, this, &ExchangeLogFilter::Rebuild);
  Rebuild();
}

void ExchangeLogFilter::SetFailuresOnly(bool failuresOnly) {
  failuresOnly_ = failuresOnly;
  Rebuild();
}

void ExchangeLogFilter::SetChannel(int channel) {
  channel_ = channel;
  Rebuild();
}

bool ExchangeLogFilter::Shows(int logRow) const {
  const LoggedExchange& entry = log_.Entry(logRow);
  if (failuresOnly_ && entry.record.status == kReplyOk) {
    return false;
  }
  // Both conditions must hold: with failures only and channel 2 set, a failed exchange on channel
  // 1 stays hidden.
  return channel_ == kAllChannels || entry.what.channel == channel_;
}

void ExchangeLogFilter::Rebuild() {
  beginResetModel();
  shown_.clear();
  // Nothing left out: the window shows the log itself, and this keeps nothing.
  for (int row = 0; Narrowed() && row < log_.rowCount(); ++row) {
    if (Shows(row)) {
      // With the log's oldest sequence at 100, row 3 is kept as 103.
      shown_.push_back(log_.OldestSequence() + static_cast<std::uint64_t>(row));
    }
  }
  endResetModel();
}

void ExchangeLogFilter::TakeNewest() {
  if (!Narrowed()) {
    return;
  }
  int dropped = 0;
  // Sequences ascend, so the rows the log has let go of are all at the front and the scan stops at
  // the first one still there.
  while (dropped < static_cast<int>(shown_.size()) &&
         shown_[static_cast<std::size_t>(dropped)] < log_.OldestSequence()) {
    ++dropped;
  }
  if (dropped > 0) {
    // Views must be told of the removal before the rows go, with both ends inclusive: two dropped
    // rows are 0 to 1.
    beginRemoveRows({}, 0, dropped - 1);
    shown_.erase(shown_.begin(), shown_.begin() + dropped);
    endRemoveRows();
  }
  const int newest = log_.rowCount() - 1;
  if (newest >= 0 && Shows(newest)) {
    const int row = static_cast<int>(shown_.size());
    beginInsertRows({}, row, row);
    shown_.push_back(log_.OldestSequence() + static_cast<std::uint64_t>(newest));
    endInsertRows();
  }
}

int ExchangeLogFilter::LogRow(int shownRow) const {
  // Sequence 103 is row 3 while the oldest is 100, and row 2 once it is 101. A sequence older than
  // the oldest would wrap around, so TakeNewest removes those first.
  return static_cast<int>(shown_[static_cast<std::size_t>(shownRow)] - log_.OldestSequence());
}

int ExchangeLogFilter::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int ExchangeLogFilter::columnCount(const QModelIndex& parent) const {
  return log_.columnCount(parent);
}

QVariant ExchangeLogFilter::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) {
    return {};
  }
  return log_.data(log_.index(LogRow(index.row()), index.column()), role);
}

QVariant ExchangeLogFilter::headerData(int section, Qt::Orientation orientation, int role) const {
  return log_.headerData(section, orientation, role);
}

}  // namespace zorit::ui
