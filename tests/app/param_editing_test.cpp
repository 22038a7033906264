// Typing into a parameter table the way a hurried technician does: every
// gesture that starts typing edits the value cell it picked and no other, and
// the block then written differs from the one read in that field only.

#include <QApplication>
#include <QTest>
#include <ostream>
#include <string>

#include "app/widgets/value_list_editor.h"
#include "device/param_block.h"
#include "tests/app/pages_fixture.h"
#include "tests/app/param_sample.h"

namespace zorit::test {
namespace {

const QString kGrid = QStringLiteral("ValueListEditorParam");
constexpr int kValueColumn = 1;
constexpr int kKeyColumn = 0;

// A write request: address, function, start (2), quantity (2), byte count,
// the 52 image bytes, the CRC.
constexpr std::size_t kWriteHeaderBytes = 7;
// Image bytes of the three calibration command registers 16 to 18, which a
// write always sends as zero.
constexpr std::size_t kCommandBytesBegin = 32;
constexpr std::size_t kCommandBytesEnd = 38;

// A row, the text typed into it and where that field lies in the written
// image, with the bytes the text must become there.
struct RowCase {
  const char* name;
  int row;
  const char* typed;
  std::size_t firstByte;
  const char* bytes;
};

// Each text begins with a character that starts another row's value ("2" in
// "21,7", "1" in "10", "3" in "3"), which a type-to-search would jump to.
const RowCase kRows[] = {
    {"IntegerRow", 2, "25", 2, "00 19"},
    {"FloatRow", 5, "12,5", 12, "00 00 41 48"},
    {"NameRow", 11, "3CH4", 38, "43 33 34 48"},
};

class EditingTest;

// What the technician does before typing; afterwards the keys go to whatever
// widget has the keyboard focus.
struct Gesture {
  const char* name;
  void (*start)(EditingTest& test, int row);
};

struct EditCase {
  Gesture gesture;
  RowCase row;

  friend void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.gesture.name << " into " << c.row.name;
  }
};

class EditingTest : public PagesTest {
 public:
  // A mouse click on a cell, delivered as the window system does: to the
  // widget under the pointer, which is the cell's editor when one is open.
  void ClickCell(int row, int column, bool doubleClick = false) {
    ui::ValueListEditor& grid = Grid();
    const QModelIndex cell = grid.model()->index(row - 1, column);
    const QPoint inViewport = grid.visualRect(cell).center();
    QWidget* target = grid.viewport()->childAt(inViewport);
    if (target == nullptr) {
      target = grid.viewport();
    }
    const QPoint at = target->mapFrom(grid.viewport(), inViewport);
    if (doubleClick) {
      QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, at);
    } else {
      QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
    }
    HandlePostedEvents();
  }
  void ClickValue(int row) { ClickCell(row, kValueColumn); }
  void DoubleClickValue(int row) {
    // A double click is a click, then a second press the window system
    // reports as a double click, both to the widget then under the pointer.
    ClickCell(row, kValueColumn);
    ClickCell(row, kValueColumn, /*doubleClick=*/true);
  }
  void ClickKey(int row) { ClickCell(row, kKeyColumn); }

  // Keys go where the keyboard focus is, as on a real keyboard.
  void PressKey(Qt::Key key) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "nothing has the keyboard focus";
    QTest::keyClick(focus, key);
    HandlePostedEvents();
  }
  void Type(const QString& text) {
    for (const QChar letter : text) {
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr) << "nothing has the keyboard focus";
      const auto key = letter.unicode() < 0x80 ? static_cast<int>(letter.toUpper().unicode())
                                               : static_cast<int>(Qt::Key_unknown);
      QTest::sendKeyEvent(QTest::Click, focus, static_cast<Qt::Key>(key), QString(letter),
                          Qt::NoModifier);
    }
  }

  // What the event loop does between two gestures of a person: the events
  // they posted are handled (an editor closed by Enter is gone, and so are
  // the zero timers that closing starts), but no timer with an interval falls
  // due, so the next gesture still comes "at once".
  static void HandlePostedEvents() {
    for (int round = 0; round < 3; ++round) {
      QCoreApplication::processEvents();
    }
  }

  ui::ValueListEditor& Grid() const { return *Find<ui::ValueListEditor>(kGrid); }

 protected:
  void SetUp() override {
    PagesTest::SetUp();
    {
      const auto lock = slave_->ModelLock();
      slave_->Model().SetParameters(0, SampleBlock());
    }
    Click(QStringLiteral("ButtonRead"));
    ASSERT_EQ(GridValues(kGrid), kSampleTexts);
  }

  // The image the device served to the read, its command registers zero as
  // every write sends them.
  Frame ServedImage() {
    const auto lock = slave_->ModelLock();
    const ParamImage image = slave_->Model().ParamImageOf(0);
    Frame bytes(image.begin(), image.end());
    std::fill(bytes.begin() + kCommandBytesBegin, bytes.begin() + kCommandBytesEnd, 0);
    return bytes;
  }
};

const Gesture kGestures[] = {
    {"ClickThenType", [](EditingTest& t, int row) { t.ClickValue(row); }},
    // The cell in hand: picked, confirmed with Enter, clicked again and typed
    // into at once, quicker than a double click.
    {"ClickTheCellInHandThenTypeAtOnce",
     [](EditingTest& t, int row) {
       t.ClickValue(row);
       t.PressKey(Qt::Key_Return);
       t.ClickValue(row);
       // The click itself opens the editor; keys typed later could open it too.
       EXPECT_NE(t.Grid().indexWidget(t.Grid().model()->index(row - 1, kValueColumn)), nullptr)
           << "the click left the cell without its editor";
     }},
    {"EnterThenType",
     [](EditingTest& t, int row) {
       t.ClickValue(row);
       t.PressKey(Qt::Key_Return);
     }},
    {"DoubleClickThenType", [](EditingTest& t, int row) { t.DoubleClickValue(row); }},
    {"EscapeF2ThenType",
     [](EditingTest& t, int row) {
       t.ClickValue(row);
       t.PressKey(Qt::Key_Escape);
       t.PressKey(Qt::Key_F2);
     }},
    {"TabThenType",
     [](EditingTest& t, int row) {
       t.ClickValue(row - 1);
       t.PressKey(Qt::Key_Tab);
     }},
    {"ShiftTabThenType",
     [](EditingTest& t, int row) {
       t.ClickValue(row + 1);
       t.PressKey(Qt::Key_Backtab);
     }},
    {"ArrowDownThenType",
     [](EditingTest& t, int row) {
       t.ClickValue(row - 1);
       t.PressKey(Qt::Key_Down);
     }},
    {"EnterArrowUpThenType",
     [](EditingTest& t, int row) {
       t.ClickValue(row + 1);
       t.PressKey(Qt::Key_Return);
       t.PressKey(Qt::Key_Up);
     }},
    {"ClickTheKeyThenTheValueThenType",
     [](EditingTest& t, int row) {
       t.ClickKey(row);
       t.ClickValue(row);
     }},
};

std::vector<EditCase> AllEditCases() {
  std::vector<EditCase> cases;
  for (const Gesture& gesture : kGestures) {
    for (const RowCase& row : kRows) {
      cases.push_back({gesture, row});
    }
  }
  return cases;
}

class EditingGestureTest : public EditingTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditingGestureTest, TypingEditsThePickedCellOnlyAndTheWriteCarriesThatFieldOnly) {
  const EditCase& c = GetParam();
  const QString typed = QString::fromUtf8(c.row.typed);
  c.gesture.start(*this, c.row.row);
  Type(typed);

  QStringList expected = kSampleTexts;
  expected[c.row.row - 1] = typed;
  EXPECT_EQ(GridValues(kGrid), expected);

  const Frame served = ServedImage();
  slave_->ClearRequests();
  Click(QStringLiteral("ButtonWrite"));
  EXPECT_TRUE(errors_.Messages().isEmpty()) << errors_.Messages().join('\n').toStdString();
  const auto writes = RequestsOf(kWriteMultipleFunction);
  ASSERT_EQ(writes.size(), 1U);
  const Frame written(writes[0].begin() + kWriteHeaderBytes, writes[0].end() - 2);
  ASSERT_EQ(written.size(), served.size());
  const Frame fieldBytes = HexBytes(c.row.bytes);
  Frame expectedImage = served;
  std::copy(fieldBytes.begin(), fieldBytes.end(), expectedImage.begin() + c.row.firstByte);
  EXPECT_EQ(written, expectedImage);
  EXPECT_EQ(GridValues(kGrid), expected) << "the grid keeps the typed text after the write";
}

INSTANTIATE_TEST_SUITE_P(Gestures, EditingGestureTest, ::testing::ValuesIn(AllEditCases()),
                         [](const ::testing::TestParamInfo<EditCase>& info) {
                           return std::string(info.param.gesture.name) + "_" + info.param.row.name;
                         });

// A click on a key puts no editor there, and what is typed next changes no
// key and no value, whichever value cell was in hand before, nor moves to a
// row whose key or value starts with it.
TEST_F(EditingTest, KeyCellsTakeNoInput) {
  QStringList keys;
  for (int row = 1; row <= Grid().RowCount(); ++row) {
    keys << Grid().Key(row);
  }
  for (const RowCase& row : kRows) {
    SCOPED_TRACE(row.name);
    ClickValue(row.row + 1);
    ClickKey(row.row);
    EXPECT_EQ(Grid().indexWidget(Grid().model()->index(row.row - 1, kKeyColumn)), nullptr);
    // Letters that start keys, then digits that start values: neither moves
    // the cell in hand nor the keyboard focus. "В" starts "Верхний порог 2"
    // and "Вр" begins "Время нагрева, мс", rows no case starts from.
    Type(QStringLiteral("Вр") + QString::fromUtf8(row.typed));
    EXPECT_EQ(GridValues(kGrid), kSampleTexts);
    EXPECT_EQ(Grid().currentIndex(), Grid().model()->index(row.row - 1, kKeyColumn));
    EXPECT_EQ(QApplication::focusWidget(), &Grid());
  }
  for (int row = 1; row <= Grid().RowCount(); ++row) {
    EXPECT_EQ(Grid().Key(row), keys[row - 1]);
  }
}

}  // namespace
}  // namespace zorit::test
