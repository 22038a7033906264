#pragma once
// The exchange log: the last exchanges on the line, newest last, each with
// what it was, both frames in hexadecimal, how long it took and why a reply
// was refused. A table model over a ring, so ten thousand rows cost nothing
// to keep and adding one never touches the others.

#include <QAbstractTableModel>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "app/support/ring.h"
#include "link/exchange_record.h"
#include "session/exchange_what.h"

namespace zorit::ui {

struct LoggedExchange {
  ExchangeWhat what;
  ExchangeRecord record;
};

class ExchangeLogModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr std::size_t kCapacity = 10000;

  enum Column { kTime, kWhat, kRequest, kReply, kDuration, kOutcome, kReason, kColumnCount };

  explicit ExchangeLogModel(QObject* parent = nullptr, std::size_t capacity = kCapacity);

  // Keeps the exchange, dropping the oldest when the log is full; while
  // paused, exchanges pass unlogged.
  void Add(const ExchangeWhat& what, const ExchangeRecord& record);
  void Clear();
  void SetPaused(bool paused) { paused_ = paused; }
  bool Paused() const { return paused_; }

  const LoggedExchange& Entry(int row) const;
  // Each exchange logged gets the next number, so a row's exchange can be
  // found again after older ones were dropped: row 0 holds this one.
  std::uint64_t OldestSequence() const { return added_ - entries_.Size(); }

  // The rows as text, one line each with tab-separated cells and the full
  // date in the time cell; the header line names the columns.
  QString HeaderLine() const;
  QString RowLine(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 signals:
  // An exchange was logged: the newest row, after a full log dropped its oldest.
  void Added();

 private:
  QString CellText(const LoggedExchange& entry, int column) const;

  Ring<LoggedExchange> entries_;
  bool paused_ = false;
  std::uint64_t added_ = 0;
};

}  // namespace zorit::ui
