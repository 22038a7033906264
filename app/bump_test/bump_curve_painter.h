#pragma once
// A bump test's curve as a picture: the reading against the seconds since
// the gas went on, over the baseline's band, with the gas, the share of the
// way to it the reading must cover, the alarm threshold, the time limit and
// the moment the gas came off, and marks at t50 and t90. The bump window
// draws it live; the protocol prints it.

#include <QColor>
#include <QRectF>

#include "records/bump_record.h"

class QPainter;

namespace zorit::ui {

// The colours of the curve and of the lines it is judged against.
QColor BumpCurveColour();
QColor BumpGasColour();
QColor BumpAlarmColour();

void PaintBumpCurve(QPainter& painter, const QRectF& area, const BumpRecord& record,
                    QChar decimalSeparator);

}  // namespace zorit::ui
