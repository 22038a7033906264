#pragma once
// What the exchange log window shows of the log when the technician narrows
// it: only the failed exchanges, or one channel's, or both. The log itself
// keeps everything.
//
// The rows shown are kept as the log's sequence numbers, so an exchange
// added to a full log removes at most the oldest row shown and appends the
// new one, instead of judging every row again as the log's rows all shift.

#include <QAbstractTableModel>
#include <cstdint>
#include <deque>

namespace zorit::ui {

class ExchangeLogModel;

class ExchangeLogFilter : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kAllChannels = 0;

  explicit ExchangeLogFilter(ExchangeLogModel& log, QObject* parent = nullptr);

  void SetFailuresOnly(bool failuresOnly);
  // 1 or 2, or kAllChannels.
  void SetChannel(int channel);
  // Whether anything is left out at all.
  bool Narrowed() const { return failuresOnly_ || channel_ != kAllChannels; }

  // The log's row behind a row shown.
  int LogRow(int shownRow) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  bool Shows(int logRow) const;
  void Rebuild();
  void TakeNewest();

  const ExchangeLogModel& log_;
  std::deque<std::uint64_t> shown_;  // the log's sequence numbers, oldest first
  bool failuresOnly_ = false;
  int channel_ = kAllChannels;
};

}  // namespace zorit::ui
