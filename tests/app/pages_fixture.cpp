#include "tests/app/pages_fixture.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <string>

#include "app/ui/value_list_editor.h"

namespace zorit::test {

namespace {
constexpr int kValueColumn = 1;
constexpr int kHexBase = 16;
}  // namespace

Frame HexBytes(std::string_view hex) {
  Frame bytes;
  std::string digits;
  for (const char c : hex) {
    if (c != ' ') {
      digits += c;
    }
    if (digits.size() == 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, kHexBase)));
      digits.clear();
    }
  }
  return bytes;
}

void PagesTest::SetUp() {
  savedLocale_ = QLocale();
  UseLocale(QLocale(QLocale::Russian, QLocale::Russia));
  WindowFixture::SetUp();
  ConnectToSlave();
  ASSERT_EQ(LabelText(QStringLiteral("LabelConnStat")), QStringLiteral("Подключено"));
}

void PagesTest::TearDown() {
  WindowFixture::TearDown();
  UseLocale(savedLocale_);
}

std::vector<Frame> PagesTest::Requests() const {
  return slave_->Requests();
}

std::vector<Frame> PagesTest::RequestsOf(std::uint8_t function) const {
  std::vector<Frame> matching;
  for (Frame& request : slave_->Requests()) {
    if (request.size() > 1 && request[1] == function) {
      matching.push_back(std::move(request));
    }
  }
  return matching;
}

QStringList PagesTest::GridValues(const QString& gridName) const {
  QStringList values;
  const auto* grid = Find<ui::ValueListEditor>(gridName);
  for (int row = 1; grid && row <= grid->RowCount(); ++row) {
    values << grid->Value(row);
  }
  return values;
}

void PagesTest::TypeIntoCell(const QString& gridName, int row, const QString& text,
                             bool leaveOpen) {
  auto* grid = Find<ui::ValueListEditor>(gridName);
  ASSERT_NE(grid, nullptr);
  const QModelIndex cell = grid->model()->index(row - 1, kValueColumn);
  grid->scrollTo(cell);
  const QPoint centre = grid->visualRect(cell).center();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre);
  auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(cell));
  ASSERT_NE(editor, nullptr) << "no editor opened on row " << row;
  editor->selectAll();
  QTest::keyClick(editor, Qt::Key_Delete);
  // Letter by letter with the letter's text, as a keyboard of any layout
  // delivers it; the key code plays no part for a line editor.
  for (const QChar letter : text) {
    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(letter), Qt::NoModifier);
  }
  if (!leaveOpen) {
    QTest::keyClick(editor, Qt::Key_Return);
  }
}

bool PagesTest::LabelShowsWholeText(const QString& name) const {
  const auto* label = Find<QLabel>(name);
  if (label == nullptr) {
    return false;
  }
  const QMargins margins = label->contentsMargins();
  const int available = label->width() - margins.left() - margins.right();
  return label->fontMetrics().horizontalAdvance(label->text()) <= available;
}

}  // namespace zorit::test
