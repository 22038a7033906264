#pragma once
// The last port that connected successfully, kept in the user's settings
// between runs so the port box can offer it again at start.

#include <QString>

namespace zorit::ui {

// Where the settings live: organisation "zorit", application "zorit-panel".
inline const QString kSettingsOrganisation = QStringLiteral("zorit");
inline const QString kSettingsApplication = QStringLiteral("zorit-panel");

// The port as typed into the box; empty when none connected yet.
QString RememberedPort();
void RememberPort(const QString& typed);

}  // namespace zorit::ui
