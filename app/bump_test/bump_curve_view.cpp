/*
 * Keeps its own copy of the latest record and has the shared painter draw it over the whole widget
 * whenever Qt asks for a repaint.
 */
#include "app/bump_test/bump_curve_view.h"

#include <QPainter>

#include "app/bump_test/bump_curve_painter.h"
#include "app/support/decimal_separator.h"

namespace zorit::ui {

BumpCurveView::BumpCurveView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("BumpCurve"));
  setMinimumSize(320, 180);
}

void BumpCurveView::Show(const BumpRecord& record) {
  record_ = record;
  update();
}

void BumpCurveView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintBumpCurve(painter, QRectF(rect()), record_, QLatin1Char(UserDecimalSeparator()));
}

}  // namespace zorit::ui
