#include "app/widgets/value_list_editor.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTableWidgetItem>

namespace zorit::ui {
namespace {

constexpr int kKeyColumn = 0;
constexpr int kValueColumn = 1;
// A row as tall as the classic grid's, so every key of a table shows without
// scrolling in the height the layout gives it.
constexpr int kRowHeight = 18;

const QString kTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");

// A value cell's editor. A double click selects the whole value, not the
// word under the mouse, so what follows replaces the value as a whole: a
// float such as "-01,5" is more than one word.
class CellEditor : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    selectAll();
    event->accept();
  }
};

class CellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex&) const override {
    auto* editor = new CellEditor(parent);
    editor->setFrame(false);
    return editor;
  }
};

}  // namespace

ValueListEditor::ValueListEditor(QWidget* parent) : QTableWidget(0, 2, parent) {
  setHorizontalHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("Значение")});
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setFixedHeight(kRowHeight);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setItemDelegate(new CellDelegate(this));
  // The value cell in hand always shows its editor: one click on a value is
  // enough to start typing, as on the classic grid. A click on the cell
  // already in hand is handled in mousePressEvent: the view's own trigger for
  // it waits a double-click interval, and keys typed meanwhile reach the view
  // instead of the cell.
  setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked |
                  QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
}

void ValueListEditor::SetKeys(const QStringList& keys) {
  setRowCount(0);
  setRowCount(static_cast<int>(keys.size()));
  for (int index = 0; index < keys.size(); ++index) {
    auto* key = new QTableWidgetItem(keys[index]);
    key->setFlags(Qt::ItemIsEnabled);
    setItem(index, kKeyColumn, key);
    setItem(index, kValueColumn, new QTableWidgetItem());
  }
}

void ValueListEditor::SetColumnWidths(int keyWidth, int valueWidth) {
  setColumnWidth(kKeyColumn, keyWidth);
  setColumnWidth(kValueColumn, valueWidth);
}

int ValueListEditor::RowCount() const {
  return rowCount();
}

QString ValueListEditor::Key(int row) const {
  const QTableWidgetItem* key = item(row - 1, kKeyColumn);
  return key ? key->text() : QString();
}

QString ValueListEditor::Value(int row) const {
  if (const auto* editor = OpenEditor(row)) {
    return editor->text();
  }
  const QTableWidgetItem* value = item(row - 1, kValueColumn);
  return value ? value->text() : QString();
}

void ValueListEditor::SetValue(int row, const QString& text) {
  if (QTableWidgetItem* value = item(row - 1, kValueColumn)) {
    value->setText(text);
  }
  // An editor still open on the cell would write its old text back when it
  // closes; the program's value must win.
  if (auto* editor = OpenEditor(row)) {
    editor->setText(text);
  }
}

void ValueListEditor::MarkValuesFresh(const QDateTime& readAt) {
  stale_ = false;
  readAt_ = readAt;
  DrawValuesGreyed(false);
  setToolTip(QStringLiteral("Значения прочитаны %1").arg(readAt.toString(kTimeFormat)));
}

void ValueListEditor::MarkValuesStale(const QString& reason) {
  stale_ = true;
  DrawValuesGreyed(true);
  const QString lastRead =
      readAt_.isValid()
          ? QStringLiteral("Последний раз прочитаны %1").arg(readAt_.toString(kTimeFormat))
          : QStringLiteral("Ещё ни разу не прочитаны");
  setToolTip(QStringLiteral("Значения не обновлены: %1.\n%2").arg(reason, lastRead));
}

void ValueListEditor::ClearValues() {
  for (int row = 1; row <= RowCount(); ++row) {
    SetValue(row, QString());
  }
  stale_ = false;
  readAt_ = QDateTime();
  DrawValuesGreyed(false);
  setToolTip(QString());
}

// Typed letters never move the cursor to a row whose value starts with them:
// they go into the cell in hand or nowhere.
void ValueListEditor::keyboardSearch(const QString&) {}

// Tab and Shift+Tab go down and up the value column, so the cell they land on
// takes the keys that follow; from a key cell Tab goes to that row's value.
// At either end the cursor stays, and Tab leaves the grid.
QModelIndex ValueListEditor::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  if (action != MoveNext && action != MovePrevious) {
    return QTableWidget::moveCursor(action, modifiers);
  }
  const QModelIndex current = currentIndex();
  int row = current.row();
  if (action == MoveNext) {
    row += IsValueCell(current) || !current.isValid() ? 1 : 0;
  } else {
    row -= 1;
  }
  const QModelIndex next = model()->index(row, kValueColumn);
  return next.isValid() ? next : current;
}

void ValueListEditor::mousePressEvent(QMouseEvent* event) {
  const QModelIndex pressed = indexAt(event->position().toPoint());
  const bool onValueInHand = event->button() == Qt::LeftButton && pressed.isValid() &&
                             pressed == currentIndex() && IsValueCell(pressed);
  QTableWidget::mousePressEvent(event);
  // A click on the value cell in hand opens its editor at once (a click on
  // another value cell opens it by making that cell current).
  if (onValueInHand && indexWidget(pressed) == nullptr) {
    QTableWidget::edit(pressed, AllEditTriggers, nullptr);
  }
}

QLineEdit* ValueListEditor::OpenEditor(int row) const {
  return qobject_cast<QLineEdit*>(indexWidget(model()->index(row - 1, kValueColumn)));
}

bool ValueListEditor::IsValueCell(const QModelIndex& index) const {
  return index.isValid() && index.column() == kValueColumn;
}

void ValueListEditor::DrawValuesGreyed(bool greyed) {
  const QVariant colour =
      greyed ? QVariant(palette().brush(QPalette::Disabled, QPalette::Text)) : QVariant();
  for (int row = 0; row < rowCount(); ++row) {
    if (QTableWidgetItem* value = item(row, kValueColumn)) {
      value->setData(Qt::ForegroundRole, colour);
    }
  }
}

}  // namespace zorit::ui
