// The window as laid out: every control's kind, parent, place, size, caption,
// enabled setting and tab order, its font, and whether its text fits.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <vector>

#include "app/support/program_font.h"
#include "tests/app/window_driver.h"

namespace zorit::test {
namespace {

// Marks a row that takes no part in the tab order check. Real tab numbers start at 0 within each
// parent, so -1 can't clash with one.
constexpr int kNoTab = -1;

// One expected control. The geometry is relative to the parent, as QWidget::pos() reports it, and
// its size part goes unused for labels that size themselves. A null caption means the caption
// isn't compared, enabled is the control's own setting whatever its panel's state, and tab counts
// afresh inside each parent.
struct ControlRow {
  const char* name;
  const char* kind;
  const char* parent;
  QRect geometry;
  const char* caption;
  bool enabled;
  int tab;
};

// In the order the window creates them, each parent before its children.
const std::vector<ControlRow> kLayout = {
    {"GroupBoxConnect", "QGroupBox", "Form1", {432, 8, 409, 81}, "Подключение", true, 0},
    {"SpeedButtonConnect",
     "QToolButton",
     "GroupBoxConnect",
     {96, 24, 81, 41},
     "Подключить",
     true,
     kNoTab},
    {"SpeedButtonDisconnect",
     "QToolButton",
     "GroupBoxConnect",
     {184, 24, 81, 41},
     "Отключить",
     true,
     kNoTab},
    {"LabelConnStat",
     "zorit::ui::AutoSizeLabel",
     "GroupBoxConnect",
     {280, 32, 101, 24},
     "Отключено",
     true,
     kNoTab},
    {"ComboBoxComPort", "QComboBox", "GroupBoxConnect", {8, 40, 65, 21}, nullptr, true, 0},
    {"StaticText1", "QLabel", "GroupBoxConnect", {8, 24, 54, 17}, "COM-порт", true, 1},
    {"GroupBoxParam", "QGroupBox", "Form1", {8, 160, 417, 393}, "Параметры", false, 1},
    {"ValueListEditorParam",
     "zorit::ui::ValueListEditor",
     "GroupBoxParam",
     {8, 40, 193, 313},
     nullptr,
     true,
     0},
    {"StaticText2", "QLabel", "GroupBoxParam", {72, 24, 44, 17}, "Канал 1", true, 1},
    {"ButtonWrite", "QPushButton", "GroupBoxParam", {16, 360, 81, 25}, "Записать", true, 2},
    {"ButtonRead", "QPushButton", "GroupBoxParam", {112, 360, 81, 25}, "Считать", true, 3},
    {"StaticText4", "QLabel", "GroupBoxParam", {272, 24, 44, 17}, "Канал 2", false, 4},
    {"Button2", "QPushButton", "GroupBoxParam", {216, 360, 81, 25}, "Записать", true, 5},
    {"Button3", "QPushButton", "GroupBoxParam", {312, 360, 81, 25}, "Считать", true, 6},
    {"ValueListEditorParam2",
     "zorit::ui::ValueListEditor",
     "GroupBoxParam",
     {216, 40, 193, 313},
     nullptr,
     true,
     7},
    {"GroupBoxMeas", "QGroupBox", "Form1", {432, 168, 409, 329}, "Измерения", false, 2},
    {"LabelModbusStat",
     "zorit::ui::AutoSizeLabel",
     "GroupBoxMeas",
     {296, 304, 9, 13},
     "...",
     true,
     kNoTab},
    {"StaticText3", "QLabel", "GroupBoxMeas", {99, 16, 44, 17}, "Канал 1", true, 0},
    {"ValueListEditorMeas",
     "zorit::ui::ValueListEditor",
     "GroupBoxMeas",
     {8, 32, 193, 217},
     nullptr,
     true,
     1},
    {"CheckBoxReadMeas",
     "QCheckBox",
     "GroupBoxMeas",
     {136, 296, 145, 17},
     "Считывать измерения",
     true,
     2},
    {"ButtonGetMeas", "QPushButton", "GroupBoxMeas", {6, 296, 107, 25}, "ButtonTest", true, 3},
    {"StaticText5", "QLabel", "GroupBoxMeas", {283, 16, 44, 17}, "Канал 2", false, 4},
    {"ValueListEditorMeas2",
     "zorit::ui::ValueListEditor",
     "GroupBoxMeas",
     {208, 32, 193, 217},
     nullptr,
     true,
     5},
    {"GroupBoxCal", "QGroupBox", "Form1", {8, 8, 417, 145}, "Калибровка", false, 3},
    {"LabelCalibModbusStat",
     "zorit::ui::AutoSizeLabel",
     "GroupBoxCal",
     {80, 56, 9, 13},
     "...",
     true,
     kNoTab},
    {"LabelCalibModbusStat2",
     "zorit::ui::AutoSizeLabel",
     "GroupBoxCal",
     {80, 120, 9, 13},
     "...",
     true,
     kNoTab},
    {"ButtonCalZero",
     "QPushButton",
     "GroupBoxCal",
     {8, 16, 185, 25},
     "Калибровка нуля канал 1",
     true,
     0},
    {"ButtonCalValue",
     "QPushButton",
     "GroupBoxCal",
     {208, 16, 185, 25},
     "Калибровка по значению канал 1",
     true,
     1},
    {"ButtonCalValue2",
     "QPushButton",
     "GroupBoxCal",
     {208, 48, 185, 25},
     "Калибровка по значению 2 канал 1",
     true,
     2},
    {"ButtonCalZero2",
     "QPushButton",
     "GroupBoxCal",
     {8, 80, 185, 25},
     "Калибровка нуля канал 2",
     true,
     3},
    {"ButtonCalValue21",
     "QPushButton",
     "GroupBoxCal",
     {208, 80, 185, 25},
     "Калибровка по значению канал 2",
     true,
     4},
    {"ButtonCalValue22",
     "QPushButton",
     "GroupBoxCal",
     {208, 112, 185, 25},
     "Калибровка по значению 2 канал 2",
     true,
     5},
};

// Tries each family of widget in turn, since they share no common text accessor. The push buttons,
// tool buttons and check box all come through QAbstractButton. A combo box or grid matches none of
// them and yields an empty string, which the caption fitting test takes as nothing to measure.
QString Caption(const QWidget& control) {
  if (const auto* box = qobject_cast<const QGroupBox*>(&control)) {
    return box->title();
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
    return button->text();
  }
  if (const auto* label = qobject_cast<const QLabel*>(&control)) {
    return label->text();
  }
  return QString();
}

// The class is matched by its meta-object name, so subclasses count too. The width of such a label
// depends on the font's metrics, which is why the layout test holds it to its size hint and not to
// the table's size.
bool SizeFollowsText(const QWidget& control) {
  return control.inherits("zorit::ui::AutoSizeLabel");
}

// The control's own enabled setting, apart from its panel's.
bool OwnEnabled(const QWidget& control) {
  // isEnabled() would be false for everything inside a disabled panel. Qt sets this attribute only
  // on a widget that was disabled explicitly, so ButtonWrite reads as enabled inside the disabled
  // GroupBoxParam, while StaticText4 in the same panel reads as disabled.
  return !control.testAttribute(Qt::WA_ForceDisabled);
}

class WindowLayout : public WindowDriver {
 protected:
  // Looks the controls up afresh in table order. An entry isn't checked here, so callers must test
  // each pointer for null before using it.
  std::vector<QWidget*> Controls() const {
    std::vector<QWidget*> controls;
    for (const ControlRow& row : kLayout) {
      controls.push_back(Find(QString::fromUtf8(row.name)));
    }
    return controls;
  }
};

TEST_F(WindowLayout, EveryControlHasItsKindParentPlaceCaptionAndEnabledSetting) {
  for (const ControlRow& row : kLayout) {
    SCOPED_TRACE(row.name);
    const QWidget* control = Find(QString::fromUtf8(row.name));
    // A fatal check, because the lines below dereference the pointer. It ends the whole test, so
    // the rows after a missing control are not looked at in that run.
    ASSERT_NE(control, nullptr);
    // inherits() also accepts a subclass of the named kind, so a mismatch prints the class
    // actually found.
    EXPECT_TRUE(control->inherits(row.kind)) << control->metaObject()->className();
    ASSERT_NE(control->parentWidget(), nullptr);
    EXPECT_EQ(control->parentWidget()->objectName(), QString::fromUtf8(row.parent));
    EXPECT_EQ(control->pos(), row.geometry.topLeft());
    if (SizeFollowsText(*control)) {
      EXPECT_EQ(control->size(), control->sizeHint());
    } else {
      EXPECT_EQ(control->size(), row.geometry.size());
    }
    if (row.caption) {
      EXPECT_EQ(Caption(*control), QString::fromUtf8(row.caption));
    }
    EXPECT_EQ(OwnEnabled(*control), row.enabled);
    // Qt reports a widget as visible only when its ancestors are shown as well, so this also needs
    // the window to be open. Disabled panels still count as visible.
    EXPECT_TRUE(control->isVisible());
  }
}

TEST_F(WindowLayout, ControlsAreCreatedInTableOrderEachParentBeforeItsChildren) {
  QStringList tableOrder;
  for (const ControlRow& row : kLayout) {
    tableOrder << QString::fromUtf8(row.name);
  }
  QStringList created;
  // The lambda receives itself as a parameter because it can't refer to its own name while being
  // defined. Walking depth first puts a parent ahead of its children, and Qt keeps children in
  // creation order unless a widget is raised or lowered, so the result can be compared with the
  // table directly.
  const auto collect = [&](auto&& self, const QObject& parent) -> void {
    for (const QObject* child : parent.children()) {
      // Children whose names aren't in the table, such as the inner parts of a combo box or grid,
      // are skipped and not descended into. A second control with a listed name would be collected
      // again and break the comparison.
      if (tableOrder.contains(child->objectName())) {
        created << child->objectName();
        self(self, *child);
      }
    }
  };
  collect(collect, Window());
  EXPECT_EQ(created, tableOrder);
}

TEST_F(WindowLayout, TabOrderFollowsEachParentsTabNumbers) {
  // Panels by their tab number, each followed by its controls by theirs.
  std::vector<const ControlRow*> panels;
  for (const ControlRow& row : kLayout) {
    if (QString::fromUtf8(row.parent) == QStringLiteral("Form1")) {
      panels.push_back(&row);
    }
  }
  // This sort isn't stable, so the expected order is well defined only while tab numbers differ
  // within a parent. For the panels they are 0 to 3: GroupBoxConnect, GroupBoxParam, GroupBoxMeas,
  // GroupBoxCal.
  std::ranges::sort(panels, {}, &ControlRow::tab);
  QStringList expected;
  for (const ControlRow* panel : panels) {
    expected << QString::fromUtf8(panel->name);
    std::vector<const ControlRow*> children;
    for (const ControlRow& row : kLayout) {
      // Rows without a tab number stay out of the expected list, and the walk below ignores them
      // too because it keeps only names from that list. For GroupBoxConnect this leaves
      // ComboBoxComPort and then StaticText1.
      if (row.tab != kNoTab && QString::fromUtf8(row.parent) == QString::fromUtf8(panel->name)) {
        children.push_back(&row);
      }
    }
    std::ranges::sort(children, {}, &ControlRow::tab);
    for (const ControlRow* child : children) {
      expected << QString::fromUtf8(child->name);
    }
  }

  QStringList chain;
  QWidget* widget = &Window();
  // Qt's focus chain is a ring that also holds widgets which don't accept focus, so labels and
  // panels turn up in it. The step comes before the test because the walk starts at the window
  // itself; a plain while loop would end before visiting anything.
  do {
    widget = widget->nextInFocusChain();
    if (expected.contains(widget->objectName())) {
      chain << widget->objectName();
    }
  } while (widget != &Window());
  EXPECT_EQ(chain, expected);
}

TEST_F(WindowLayout, WindowHasItsCaptionPlaceSizeAndNoMaximiseButton) {
  EXPECT_EQ(Window().objectName(), QStringLiteral("Form1"));
  EXPECT_STREQ(Window().metaObject()->className(), "TForm1");
  EXPECT_EQ(Window().windowTitle(), QStringLiteral("Панель управления Зорит 2V"));
  // For a top-level window pos() includes the window frame, while size() below covers only the
  // area inside it.
  EXPECT_EQ(Window().pos(), QPoint(234, 36));
  EXPECT_EQ(Window().size(), QSize(847, 562));
  const Qt::WindowFlags flags = Window().windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
}

TEST_F(WindowLayout, SpeedButtonsAreUpCheckableAndTakeNoFocus) {
  for (const char* name : {"SpeedButtonConnect", "SpeedButtonDisconnect"}) {
    SCOPED_TRACE(name);
    const auto* button = Find<QToolButton>(QString::fromUtf8(name));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isCheckable());
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    // Qt takes an ampersand in a button's text as the mark of a shortcut key, so a caption holding
    // one would not be drawn as written.
    EXPECT_FALSE(button->text().contains(u'&'));
  }
}

TEST_F(WindowLayout, PollTimerTicksEverySecondAndIsStoppedAtStart) {
  const auto* timer = Window().findChild<QTimer*>(QStringLiteral("TimerGetMeas"));
  ASSERT_NE(timer, nullptr);
  // The interval is in milliseconds.
  EXPECT_EQ(timer->interval(), 1000);
  EXPECT_FALSE(timer->isActive());
}

// The keys of the two kinds of table, in row order, as the device's
// documentation names its fields.
const QStringList kParamKeys = {
    "Тип канала",   "Период изм., сек", "Верхний порог 2",   "Верхний порог 1", "Ниж. порог 1",
    "Ниж. порог 2", "Тип термокомп.",   "Время нагрева, мс", "Кал. конц.",      "Кал. конц. 2",
    "Название",     "Округление",       "АЦП кал. нуля",     "АЦП кал. знач.",  "АЦП кал. знач.2",
};
const QStringList kMeasKeys = {
    "Концентрация",  "Напр. АЦП (мВ)",       "Отсчеты АЦП",          "Температура",
    "Напр. АКБ, мВ", "Ток потр., мА",        "Время разр. АКБ, мин", "Время зар. АКБ, мин",
    "Емкость, %",    "Ток в выкл. сост, мА",
};

// What one grid should hold. The key list is shared by pointer between the grids of both channels,
// and the widths are in pixels. Either pair adds up to 187 (104 + 83 or 121 + 66), which stays
// within the 193 pixel width the layout table gives each grid.
struct GridCase {
  const char* name;
  const QStringList* keys;
  int keyWidth;
  int valueWidth;
};

TEST_F(WindowLayout, GridsHoldTheBlockCaptionsAsKeysWithEmptyValues) {
  const GridCase cases[] = {
      {"ValueListEditorParam", &kParamKeys, 104, 83},
      {"ValueListEditorParam2", &kParamKeys, 104, 83},
      {"ValueListEditorMeas", &kMeasKeys, 121, 66},
      {"ValueListEditorMeas2", &kMeasKeys, 121, 66},
  };
  for (const GridCase& grid : cases) {
    SCOPED_TRACE(grid.name);
    const auto* editor = Find<ui::ValueListEditor>(QString::fromUtf8(grid.name));
    ASSERT_NE(editor, nullptr);
    QStringList keys;
    // The editor numbers its rows from 1, unlike the view calls further down, which count from 0.
    // With the 15 parameter keys this loop reads rows 1 to 15, and the last row for the view is
    // 14. An empty editor would skip the loop but still fail the comparison of keys.
    for (int row = 1; row <= editor->RowCount(); ++row) {
      keys << editor->Key(row);
      EXPECT_TRUE(editor->Value(row).isEmpty());
    }
    EXPECT_EQ(keys, *grid.keys);
    EXPECT_EQ(editor->model()->headerData(0, Qt::Horizontal).toString(),
              QStringLiteral("Параметр"));
    EXPECT_EQ(editor->model()->headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("Значение"));
    EXPECT_EQ(editor->columnWidth(0), grid.keyWidth);
    EXPECT_EQ(editor->columnWidth(1), grid.valueWidth);
    // Every key shows without scrolling in the height the layout gives.
    const int lastRow = editor->RowCount() - 1;
    // The top of the last row plus its height is its bottom edge, measured in viewport
    // coordinates, so the header and frame are already left out.
    EXPECT_LE(editor->rowViewportPosition(lastRow) + editor->rowHeight(lastRow),
              editor->viewport()->height());
  }
}

// The dialog font as the Linux build gets it. Under Wine the dialog font is
// one of Wine's raster stand-ins, which Qt's Windows font database names and
// measures unlike what it draws, so these checks hold on Linux alone; the
// picture of the window under Wine shows its captions whole.
#ifndef _WIN32
TEST_F(WindowLayout, EveryControlAsksForTheDialogFontAndGetsTheNarrowFallback) {
  for (QWidget* control : Controls()) {
    ASSERT_NE(control, nullptr);
    SCOPED_TRACE(control->objectName().toStdString());
    const QFont font = control->font();
    EXPECT_TRUE(font.families().contains(QStringLiteral("MS Sans Serif")));
    const bool panel = qobject_cast<QGroupBox*>(control) != nullptr;
    // Qt passes a parent's font on to its children by default, so this also checks that the bold
    // of a panel doesn't reach the controls inside it.
    EXPECT_EQ(font.bold(), panel);
    const int points = control->objectName() == QStringLiteral("LabelConnStat") ? 16 : 8;
    EXPECT_EQ(font.pointSize(), points);
    // QFont holds what was asked for, while QFontInfo tells which family was really matched. The
    // fitting tests below measure with the matched font, so their results depend on this one.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
  }
}

// The program's font, which every other window and Qt's dialogs take, is
// the one the main window's layout asks for: start-up loads that family
// alone.
TEST_F(WindowLayout, TheProgramsFontIsTheMainWindowsOwn) {
  EXPECT_EQ(Window().font(), ui::ProgramFont());
}

// Room a control keeps around its text, as the style draws it.
int TextRoom(const QWidget& control) {
  const QStyle* style = control.style();
  if (const auto* box = qobject_cast<const QGroupBox*>(&control)) {
    return box->width() - 2 * style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, box);
  }
  // A button draws its caption inside its frame; none of them is a default
  // button, which would keep room for the default frame as well.
  if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
    // A non-fatal check is needed here: the fatal kind returns without a value, which a function
    // returning int can't do.
    EXPECT_FALSE(button->autoDefault() || button->isDefault());
  }
  if (qobject_cast<const QPushButton*>(&control) || qobject_cast<const QToolButton*>(&control)) {
    return control.width() -
           2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &control);
  }
  if (qobject_cast<const QCheckBox*>(&control)) {
    // The box and the gap after it come off the width, since the caption starts only beyond them.
    return control.width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &control) -
           style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &control);
  }
  return control.width();
}

TEST_F(WindowLayout, EveryCaptionFitsItsControl) {
  for (QWidget* control : Controls()) {
    ASSERT_NE(control, nullptr);
    const QString caption = Caption(*control);
    if (caption.isEmpty()) {
      continue;
    }
    SCOPED_TRACE(control->objectName().toStdString());
    // The caption is measured as a single line in the control's own font, so bold panel titles and
    // the larger LabelConnStat are judged at their real width.
    EXPECT_LE(QFontMetrics(control->font()).horizontalAdvance(caption), TextRoom(*control));
  }
}

TEST_F(WindowLayout, EveryGridKeyAndTitleFitsItsColumn) {
  for (auto* grid : Window().findChildren<ui::ValueListEditor*>()) {
    SCOPED_TRACE(grid->objectName().toStdString());
    const QFontMetrics metrics(grid->font());
    // The cell's text margin on either side, as the item delegate leaves it.
    const int margin =
        2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
    // The margin is added to each text before comparing. If the style's focus margin were 2, it
    // would be 2 * (2 + 1) = 6, leaving 115 pixels for a key in a column 121 wide.
    for (int row = 1; row <= grid->RowCount(); ++row) {
      EXPECT_LE(metrics.horizontalAdvance(grid->Key(row)) + margin, grid->columnWidth(0))
          << grid->Key(row).toStdString();
    }
    // The value column's title is checked as well, against its own narrower width. The values
    // themselves aren't measured.
    for (int column = 0; column < 2; ++column) {
      const QString title = grid->model()->headerData(column, Qt::Horizontal).toString();
      EXPECT_LE(metrics.horizontalAdvance(title) + margin, grid->columnWidth(column));
    }
  }
}

#endif  // _WIN32

}  // namespace
}  // namespace zorit::test
