/*
 * Reduces a transaction status to one word shown in a label.
 */
#include "app/main_window/exchange_status.h"

#include <QLabel>

namespace zorit::ui {

QString ExchangeStatusText(int transactionStatus) {
  return transactionStatus == kReplyOk ? QStringLiteral("OK") : QStringLiteral("Error");
}

void ShowExchangeStatus(QLabel& label, int transactionStatus) {
  label.setText(ExchangeStatusText(transactionStatus));
  // Must follow setText, as it measures the new text.
  label.adjustSize();
}

}  // namespace zorit::ui
