#pragma once
// What the connection label says.

#include <QString>

#include "link/serial_port.h"

namespace zorit::ui {

inline const QString kConnectedText = QStringLiteral("Подключено");
inline const QString kConnectFailedText = QStringLiteral("Ошибка");
inline const QString kDisconnectedText = QStringLiteral("Отключено");

// Why a port did not open, as the tooltip says it.
inline QString RefusalText(OpenRefusal refusal) {
  const std::string_view why = DescribeOpenRefusal(refusal);
  return QString::fromUtf8(why.data(), static_cast<qsizetype>(why.size()));
}

}  // namespace zorit::ui
