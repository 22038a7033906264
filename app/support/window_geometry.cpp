/*
 * Stores Qt's opaque geometry bytes in the settings under one key per window, and separately
 * shifts a window that overhangs its screen.
 */
#include "app/support/window_geometry.h"

#include <QByteArray>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <algorithm>

namespace zorit::ui {
namespace {

QSettings PanelSettings() {
  return QSettings(QStringLiteral("zorit"), QStringLiteral("zorit-panel"));
}

QString GeometryKey(const QString& key) {
  return key + QStringLiteral("/geometry");
}

}  // namespace

void RestoreGeometry(QWidget& window, const QString& key, QSize defaultSize) {
  const QByteArray saved = PanelSettings().value(GeometryKey(key)).toByteArray();
  // Bytes that Qt cannot restore count as nothing saved, so the default size applies then too.
  if (saved.isEmpty() || !window.restoreGeometry(saved)) {
    window.resize(defaultSize);
  }
}

void SaveGeometry(const QWidget& window, const QString& key) {
  PanelSettings().setValue(GeometryKey(key), window.saveGeometry());
}

void KeepInsideScreen(QWidget& window) {
  const QScreen* screen = window.screen();
  if (!screen) return;
  const QRect room = screen->availableGeometry();
  const QRect frame = window.frameGeometry();
  QPoint topLeft = frame.topLeft();
  // With the frame spanning 40 to 1090 and the room 0 to 1023, x becomes 40 - 67 = -27, which the
  // later max lifts to 0.
  topLeft.rx() -= std::max(0, frame.right() - room.right());
  topLeft.ry() -= std::max(0, frame.bottom() - room.bottom());
  // A window larger than the screen keeps its caption and left edge in view.
  topLeft.rx() = std::max(topLeft.x(), room.left());
  topLeft.ry() = std::max(topLeft.y(), room.top());
  if (topLeft != frame.topLeft()) window.move(topLeft);
}

}  // namespace zorit::ui
