#include "app/support/window_geometry.h"

#include <QByteArray>
#include <QSettings>
#include <QWidget>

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
  if (saved.isEmpty() || !window.restoreGeometry(saved)) {
    window.resize(defaultSize);
  }
}

void SaveGeometry(const QWidget& window, const QString& key) {
  PanelSettings().setValue(GeometryKey(key), window.saveGeometry());
}

}  // namespace zorit::ui
