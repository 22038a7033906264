#pragma once
// Where an extra window stood and how large it was, kept in the panel's
// settings (organisation "zorit", application "zorit-panel") so it opens
// there again next time.

#include <QSize>
#include <QString>

class QWidget;

namespace zorit::ui {

// Places and sizes window as last saved under key, or gives it
// defaultSize when nothing was saved yet.
void RestoreGeometry(QWidget& window, const QString& key, QSize defaultSize);
void SaveGeometry(const QWidget& window, const QString& key);

}  // namespace zorit::ui
