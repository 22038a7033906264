#pragma once
// What every exchange of the working pages shares: the report "OK" when the
// transaction returned success or "Error" for any failure status, in a status
// label whose size follows its text.

#include <QString>

#include "link/modbus_rtu.h"

class QLabel;

namespace zorit::ui {

QString ExchangeStatusText(int transactionStatus);

// Sets the label to the status text and grows or shrinks it to fit, so the
// whole word always shows.
void ShowExchangeStatus(QLabel& label, int transactionStatus);

}  // namespace zorit::ui
