/*
 * Reads and writes one settings key through a QSettings made anew for each call, so nothing is
 * cached here; a missing key reads as an empty string.
 */
#include "app/core/remembered_port.h"

#include <QSettings>

namespace zorit::ui {
namespace {

const QString kLastPortKey = QStringLiteral("connection/lastPort");

QSettings Settings() {
  return QSettings(kSettingsOrganisation, kSettingsApplication);
}

}  // namespace

QString RememberedPort() {
  return Settings().value(kLastPortKey).toString();
}

void RememberPort(const QString& typed) {
  Settings().setValue(kLastPortKey, typed);
}

}  // namespace zorit::ui
