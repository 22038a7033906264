#pragma once
// A two-column key/value grid: a title row "Параметр" / "Значение", a fixed
// column of keys and editable value cells. Rows are counted as the technician
// reads them: row 1 is the first key.
//
// Typing always lands in the value cell the technician picked: a click, a
// double click, F2, Enter, Tab or an arrow key chooses the cell and the next
// keys edit it. There is no type-to-search, so a key never moves the cursor
// to another row, and a key cell takes no input.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTableWidget>

class QLineEdit;
class QMouseEvent;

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

  // The values as a good reply at readAt left them: drawn as usual, and the
  // grid's tooltip tells when they were read.
  void MarkValuesFresh(const QDateTime& readAt);
  // The values kept after an exchange that failed for reason: drawn greyed
  // until the next MarkValuesFresh, the tooltip telling why and when they
  // were last read.
  void MarkValuesStale(const QString& reason);
  bool ValuesStale() const { return stale_; }
  // Empties every value cell, as at start: nothing read, nothing greyed.
  void ClearValues();

 protected:
  void keyboardSearch(const QString& search) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // The editor open on row's value cell, if the user is typing in it.
  QLineEdit* OpenEditor(int row) const;
  bool IsValueCell(const QModelIndex& index) const;
  void DrawValuesGreyed(bool greyed);

  bool stale_ = false;
  QDateTime readAt_;
};

}  // namespace zorit::ui
