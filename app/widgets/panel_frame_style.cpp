/*
 * Draws group boxes with the caption over the frame line and passes other controls to the base
 * style. Geometry queries and painting both take the caption from CaptionRect and the line from
 * kFrameTop, so what is reported matches what is drawn.
 */
#include "app/widgets/panel_frame_style.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionGroupBox>

namespace zorit::ui {
namespace {

constexpr int kFrameTop = 6;        // the line, below the panel's top
constexpr int kCaptionLeft = 6;     // the caption's box, from the left
constexpr int kCaptionPadding = 3;  // around the caption's text

// The caption is bold, as the platform's style draws a panel's caption.
QFont CaptionFont(const QWidget* widget) {
  QFont font = widget != nullptr ? widget->font() : QApplication::font();
  font.setBold(true);
  return font;
}

// Measured in the bold font used for painting, since the regular one could give too narrow a box.
// A 40-pixel text gives 40 + 2 * 3 = 46.
QRect CaptionRect(const QStyleOptionGroupBox& box, const QWidget* widget) {
  const QFontMetrics metrics(CaptionFont(widget));
  const int width = metrics.horizontalAdvance(box.text) + 2 * kCaptionPadding;
  return {box.rect.left() + kCaptionLeft, box.rect.top(), width, metrics.height()};
}

}  // namespace

// Passing a name gives the proxy a base style of its own; passing the style's pointer would take
// ownership of the application's style.
PanelFrameStyle::PanelFrameStyle() : QProxyStyle(QApplication::style()->name()) {}

QRect PanelFrameStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                      SubControl subControl, const QWidget* widget) const {
  const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
  if (control != CC_GroupBox || box == nullptr) {
    return QProxyStyle::subControlRect(control, option, subControl, widget);
  }
  switch (subControl) {
    case SC_GroupBoxFrame:
      return box->rect.adjusted(0, kFrameTop, 0, 0);
    case SC_GroupBoxLabel:
      return CaptionRect(*box, widget);
    case SC_GroupBoxContents:
      // With the box's top at 0 and a 15-pixel caption, bottom() is 14 and the contents start at
      // 15.
      return box->rect.adjusted(1, CaptionRect(*box, widget).bottom() + 1, -1, -1);
    default:
      return QProxyStyle::subControlRect(control, option, subControl, widget);
  }
}

void PanelFrameStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                         QPainter* painter, const QWidget* widget) const {
  const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
  if (control != CC_GroupBox || box == nullptr) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  painter->save();
  painter->setPen(box->palette.color(QPalette::Mid));
  painter->setBrush(Qt::NoBrush);
  // A one-pixel pen draws one pixel beyond the rectangle's width and height, hence the -1 on the
  // right and bottom.
  painter->drawRect(box->rect.adjusted(0, kFrameTop, -1, -1));
  const QRect caption = CaptionRect(*box, widget);
  // Erases the line behind the caption, so it must come after the frame and before the text.
  painter->fillRect(caption, box->palette.brush(QPalette::Window));
  const QPalette::ColorGroup group =
      (box->state & State_Enabled) ? QPalette::Normal : QPalette::Disabled;
  painter->setPen(box->palette.color(group, QPalette::WindowText));
  painter->setFont(CaptionFont(widget));
  painter->drawText(caption.adjusted(kCaptionPadding, 0, -kCaptionPadding, 0),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, box->text);
  painter->restore();
}

}  // namespace zorit::ui
