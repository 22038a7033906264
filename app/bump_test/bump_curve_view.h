#pragma once
// The bump window's live curve: the test as far as it got, drawn anew at
// every reading.

#include <QWidget>

#include "records/bump_record.h"

namespace zorit::ui {

class BumpCurveView : public QWidget {
  Q_OBJECT
 public:
  explicit BumpCurveView(QWidget* parent);

  void Show(const BumpRecord& record);
  const BumpRecord& Shown() const { return record_; }
  QSize sizeHint() const override { return {520, 240}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  BumpRecord record_;
};

}  // namespace zorit::ui
