#pragma once
// The frame of the window's panels as the layout expects it: a one-pixel
// line 6 pixels below the panel's top, with the caption sitting on it 6
// pixels from the left, so the controls the layout puts 16 pixels below the
// top lie inside the frame. The platform's style draws the frame below the
// caption instead, through those controls.
//
// A style of the group boxes alone rather than a style sheet on the window:
// a sheet restyles every one of the window's controls at start-up.

#include <QProxyStyle>

namespace zorit::ui {

class PanelFrameStyle : public QProxyStyle {
  Q_OBJECT
 public:
  // Takes the application's style as the one it draws everything else with.
  PanelFrameStyle();

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                       SubControl subControl, const QWidget* widget) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override;
};

}  // namespace zorit::ui
