#include "app/ui/value_list_editor.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidgetItem>

namespace zorit::ui {
namespace {

constexpr int kKeyColumn = 0;
constexpr int kValueColumn = 1;
// A row as tall as the classic grid's, so every key of a table shows without
// scrolling in the height the layout gives it.
constexpr int kRowHeight = 18;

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
  // The value cell in hand always shows its editor: one click on a value is
  // enough to start typing, as on the classic grid.
  setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked |
                  QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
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

QLineEdit* ValueListEditor::OpenEditor(int row) const {
  return qobject_cast<QLineEdit*>(indexWidget(model()->index(row - 1, kValueColumn)));
}

}  // namespace zorit::ui
