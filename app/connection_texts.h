#pragma once
// What the connection label says.

#include <QString>

namespace zorit::ui {

inline const QString kConnectedText = QStringLiteral("Подключено");
inline const QString kConnectFailedText = QStringLiteral("Ошибка");
inline const QString kDisconnectedText = QStringLiteral("Отключено");

}  // namespace zorit::ui
