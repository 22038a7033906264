/*
 * Cuts the data out of a read reply and turns a transaction status into the word a label shows.
 */
#include "app/exchange_status.h"

#include <QLabel>

namespace zorit::ui {

namespace {
constexpr std::size_t kReplyHeaderBytes = 3;
}  // namespace

std::span<const std::uint8_t> ReplyData(const ReplyBuffer& reply, std::size_t byteCount) {
  // The span points into reply, which must outlive it and hold at least byteCount + 3 bytes.
  return std::span<const std::uint8_t>(reply).subspan(kReplyHeaderBytes, byteCount);
}

QString ExchangeStatusText(int transactionStatus) {
  return transactionStatus == kReplyOk ? QStringLiteral("OK") : QStringLiteral("Error");
}

void ShowExchangeStatus(QLabel& label, int transactionStatus) {
  label.setText(ExchangeStatusText(transactionStatus));
  label.adjustSize();
}

}  // namespace zorit::ui
