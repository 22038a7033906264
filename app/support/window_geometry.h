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

// Moves window, whose frame's size is known (shown, or its native window
// made), as little as takes its frame inside the screen's free area. The
// panel's place comes from the classic layout, whose right edge (1081 and
// the frame) lies past a 1024-pixel screen; Wine, too, paints no part of a
// window beyond what it takes for the screen's edge.
void KeepInsideScreen(QWidget& window);

}  // namespace zorit::ui
