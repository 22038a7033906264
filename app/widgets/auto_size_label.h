#pragma once
// A label whose size follows its text, as the status labels of the window
// must: a longer status such as "Подключено" is never clipped. The top-left
// corner stays where the layout put it.

#include <QLabel>
#include <QString>

namespace zorit::ui {

class AutoSizeLabel : public QLabel {
  Q_OBJECT
 public:
  explicit AutoSizeLabel(QWidget* parent = nullptr);

  // Hides QLabel::setText so that every change made through this type also
  // resizes the label; the handlers reach the labels through this type.
  void setText(const QString& text);
};

}  // namespace zorit::ui
