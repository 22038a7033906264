#pragma once
// A two-column key/value grid: a title row "Параметр" / "Значение", a fixed
// column of keys and editable value cells. Rows are counted as the technician
// reads them: row 1 is the first key.

#include <QString>
#include <QStringList>
#include <QTableWidget>

class QLineEdit;

namespace zorit::ui {

class ValueListEditor : public QTableWidget {
  Q_OBJECT
 public:
  explicit ValueListEditor(QWidget* parent = nullptr);

  // Sets the keys, one row each, with empty values. Called once, at start.
  void SetKeys(const QStringList& keys);
  void SetColumnWidths(int keyWidth, int valueWidth);

  int RowCount() const;
  QString Key(int row) const;
  // The value as typed, including text still in an open cell editor.
  QString Value(int row) const;
  void SetValue(int row, const QString& text);

 private:
  // The editor open on row's value cell, if the user is typing in it.
  QLineEdit* OpenEditor(int row) const;
};

}  // namespace zorit::ui
