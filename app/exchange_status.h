#pragma once
// What every exchange of the working pages shares: the data of a read reply,
// and the report "OK" when the transaction returned success or "Error" for
// any failure status, in a status label whose size follows its text.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/modbus_rtu.h"

class QLabel;

namespace zorit::ui {

// The byteCount data bytes of a read reply, which follow its slave address,
// function code and byte count.
std::span<const std::uint8_t> ReplyData(const ReplyBuffer& reply, std::size_t byteCount);

QString ExchangeStatusText(int transactionStatus);

// Sets the label to the status text and grows or shrinks it to fit, so the
// whole word always shows.
void ShowExchangeStatus(QLabel& label, int transactionStatus);

}  // namespace zorit::ui
