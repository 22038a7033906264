/*
 * Drives one real main window by mouse and key events and reads back what it shows. RunWindowTests
 * prepares the application and a private settings folder before any fixture runs; SetUp then
 * builds a new window on emptied settings and TearDown closes it. Controls are found by object
 * name. Device work runs on another thread, so Click waits for that thread to go idle before a
 * test reads labels or grids, while ClickIn and the guide's helpers leave the waiting to the
 * caller. The pixel functions at the end judge lines drawn on white.
 */
#include "tests/app/window_driver.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/calibration/guide_window.h"
#include "app/calibration/records_window.h"
#include "app/core/remembered_port.h"
#include "app/exchange_log/exchange_log_window.h"
#include "app/support/program_font.h"
#include "app/support/program_language.h"
#include "app/trend/trend_window.h"

namespace zorit::test {

namespace {
// The grid's second column holds the values. Its rows count from 1 in this interface and from 0 in
// the model, hence the row - 1 below.
constexpr int kValueColumn = 1;
}  // namespace

int RunWindowTests(int argc, char** argv) {
  // Has to be settled before QApplication is constructed, as that is when Qt picks its platform
  // plugin. A value already in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QStandardPaths::setTestModeEnabled(true);
  QApplication application(argc, argv);
  // Named, translated and in the font of the panel's own main.
  ui::SpeakRussian(application);
  ui::UseProgramFont();
  // The window remembers its last port and the extra windows their places
  // in the user's settings: the tests keep theirs in a folder of their own,
  // never in the user's.
  const QTemporaryDir settings;
  // With no folder of their own the tests would write into the user's settings, so none is run.
  if (!settings.isValid()) {
    return EXIT_FAILURE;
  }
  // Must precede the first QSettings object, since setPath does not move those that exist. The
  // folder is removed when this function returns, after the last test.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// Installs its own reporter and keeps the one it replaced. messages_ is declared before previous_,
// so the list exists by the time the reporter can be called.
ErrorRecorder::ErrorRecorder()
    : previous_(ui::SetErrorReporter([this](const QString& message) { messages_ << message; })) {}

// The installed lambda holds this object's address, so it must be replaced before the object goes.
// Nested recorders have to end in reverse order for the right one to come back.
ErrorRecorder::~ErrorRecorder() {
  ui::SetErrorReporter(std::move(previous_));
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  return QTest::qWaitFor(condition, static_cast<int>(limit.count()));
}

// Row 3 here is row 2 of the view. A failed ASSERT leaves this function alone; the calling test
// goes on with the failure recorded.
void TypeIntoCell(ui::ValueListEditor& grid, int row, const QString& text) {
  grid.setCurrentCell(row - 1, 1);
  QTest::keyClick(&grid, Qt::Key_F2);
  auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(grid.currentIndex()));
  ASSERT_NE(editor, nullptr) << "no editor opened on row " << row;
  // With the old text selected, the first key typed replaces it.
  editor->selectAll();
  QTest::keyClicks(editor, text);
}

void ForgetSettings() {
  // Works through a temporary object under the names the program stores its settings by; clear()
  // drops the remembered port along with the rest.
  QSettings(ui::kSettingsOrganisation, ui::kSettingsApplication).clear();
}

void WindowDriver::SetUp() {
  // Every window starts as on a machine where no port connected yet.
  ForgetSettings();
  window_ = std::make_unique<TForm1>();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  // Typed keys go to the focus widget, which only an active window has.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
}

void WindowDriver::TearDown() {
  if (window_) {
    // Closed before it is destroyed, so the window's own close handling runs. errors_ is still
    // installed at this point and takes any message from it. window_ is null when SetUp did not
    // get as far as creating it.
    window_->close();
    window_.reset();
  }
}

void WindowDriver::TypePort(const QString& text) {
  auto* box = Find<QComboBox>(QStringLiteral("ComboBoxComPort"));
  ASSERT_NE(box, nullptr);
  // Null unless the combo box is editable.
  QLineEdit* field = box->lineEdit();
  ASSERT_NE(field, nullptr);
  // The field is emptied by keys of its own, because an empty text sends no key at all:
  // TypePort(QString()) must still leave an empty field.
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClicks(field, text);
}

void WindowDriver::Click(const QString& name) {
  ClickWithoutWaiting(name);
  // Without the wait a test would read the labels and grids as they were before the device's
  // answer arrived.
  WaitForDevice();
}

void WindowDriver::ClickWithoutWaiting(const QString& name) {
  QWidget* control = Find(name);
  // Find has already recorded the failure; this stops the click on a null control.
  ASSERT_NE(control, nullptr);
  QTest::mouseClick(control, Qt::LeftButton);
}

void WindowDriver::WaitForDevice() {
  // Idle is asked again while the event loop runs, so results coming back from the device thread
  // are shown meanwhile.
  EXPECT_TRUE(WaitUntil([this] { return window_->Device().Idle(); }))
      << "the device thread still has jobs";
}

void WindowDriver::ConnectTo(const QString& port) {
  TypePort(port);
  Click(QStringLiteral("SpeedButtonConnect"));
}

QStringList WindowDriver::GridValues(const QString& gridName) const {
  QStringList values;
  const auto* grid = Find<ui::ValueListEditor>(gridName);
  // A missing grid gives an empty list, with the failure already recorded by Find.
  for (int row = 1; grid && row <= grid->RowCount(); ++row) {
    values << grid->Value(row);
  }
  return values;
}

void WindowDriver::TypeIntoCell(const QString& gridName, int row, const QString& text,
                                bool leaveOpen) {
  auto* grid = Find<ui::ValueListEditor>(gridName);
  ASSERT_NE(grid, nullptr);
  const QModelIndex cell = grid->model()->index(row - 1, kValueColumn);
  // A cell outside the visible part has no place to click, so it is brought into view before its
  // rectangle is taken.
  grid->scrollTo(cell);
  const QPoint centre = grid->visualRect(cell).center();
  // Both clicks go to the viewport, since an item view takes its mouse events there and visualRect
  // is given in its coordinates.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre);
  auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(cell));
  ASSERT_NE(editor, nullptr) << "no editor opened on row " << row;
  editor->selectAll();
  // The old text goes even when text is empty, so a cell can be cleared too.
  QTest::keyClick(editor, Qt::Key_Delete);
  TypeLetters(*editor, text);
  if (!leaveOpen) {
    QTest::keyClick(editor, Qt::Key_Return);
  }
}

QString WindowDriver::LabelText(const QString& name) const {
  const auto* label = Find<QLabel>(name);
  return label ? label->text() : QString();
}

QString WindowDriver::GridValue(const QString& gridName, int row) const {
  const auto* grid = Find<ui::ValueListEditor>(gridName);
  return grid ? grid->Value(row) : QString();
}

ui::ExtraWindows& WindowDriver::Extras() const {
  auto* extras = Window().findChild<ui::ExtraWindows*>();
  EXPECT_NE(extras, nullptr);
  return *extras;
}

QAction* WindowDriver::Action(const QString& name) const {
  auto* action = Window().findChild<QAction*>(name);
  EXPECT_NE(action, nullptr) << "no action " << name.toStdString();
  return action;
}

void WindowDriver::ChooseFromContextMenu(const QString& tableName, const QString& actionName) {
  QWidget* table = Find(tableName);
  QAction* action = Action(actionName);
  ASSERT_NE(table, nullptr);
  ASSERT_NE(action, nullptr);
  // Under this policy Qt builds the context menu from the widget's own actions. The checks here
  // thus cover what a technician needs in order to pick the entry, and the action is then
  // triggered without opening a menu.
  ASSERT_EQ(table->contextMenuPolicy(), Qt::ActionsContextMenu);
  ASSERT_TRUE(table->actions().contains(action))
      << actionName.toStdString() << " is not on the context menu of " << tableName.toStdString();
  ASSERT_TRUE(action->isVisible() && action->isEnabled());
  action->trigger();
}

void WindowDriver::PressShortcut(Qt::Key key) {
  // An extra window opened earlier may be the active one, and Qt matches a shortcut against the
  // active window.
  Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  QTest::keyClick(&Window(), key, Qt::ControlModifier);
}

namespace {

// The extra window just opened, once it shows.
template <class ExtraWindow>
ExtraWindow* Shown(ExtraWindow* window) {
  EXPECT_NE(window, nullptr);
  if (window != nullptr) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
  }
  return window;
}

}  // namespace

ui::TrendWindow* WindowDriver::OpenTrend() {
  PressShortcut(Qt::Key_T);
  // The window is asked for after the shortcut, as that is what opens it.
  return Shown(Extras().Trend());
}

ui::ExchangeLogWindow* WindowDriver::OpenLog() {
  PressShortcut(Qt::Key_L);
  return Shown(Extras().LogWindow());
}

ui::CalibrationExtras& WindowDriver::Calibration() const {
  auto* extras = Window().findChild<ui::CalibrationExtras*>();
  EXPECT_NE(extras, nullptr);
  return *extras;
}

ui::RecordsWindow* WindowDriver::OpenRecords() {
  ChooseFromContextMenu(QStringLiteral("GroupBoxCal"), QStringLiteral("ActionCalibrationRecords"));
  return Shown(Calibration().Records());
}

ui::GuideWindow& WindowDriver::OpenGuide() {
  PressShortcut(Qt::Key_K);
  return *Shown(Calibration().Guide());
}

void WindowDriver::StartGuide(const Entries& entries) {
  OpenGuide();
  FillGuide(entries);
  ClickInGuide(QStringLiteral("ButtonGuideStart"));
  // The step changes some time after the click, so the current page is looked up afresh at each
  // check. If the zero step never comes, the first page's own message goes into the failure text.
  ASSERT_TRUE(WaitUntil([this] {
    auto* pages = Calibration().Guide()->findChild<QStackedWidget*>();
    return pages->currentWidget()->objectName() == QStringLiteral("GuideStep_zero");
  })) << GuideText(QStringLiteral("LabelGuideStartMessage")).toStdString();
}

void WindowDriver::FillGuide(const Entries& entries) {
  TypeInGuide(QStringLiteral("LineEditGuideTag"), entries.tag);
  TypeInGuide(QStringLiteral("LineEditGuideTechnician"), entries.technician);
  TypeInGuide(QStringLiteral("LineEditGuideGas"), entries.gas);
  TypeInGuide(QStringLiteral("LineEditGuideLot"), entries.lot);
  TypeInGuide(QStringLiteral("LineEditGuideExpires"), entries.expires);
  TypeInGuide(QStringLiteral("LineEditGuideLotZero"), entries.zeroLot);
  TypeInGuide(QStringLiteral("LineEditGuideExpiresZero"), entries.zeroExpires);
  // A second or two of steady reading instead of fifteen keeps the test short.
  InGuide<QSpinBox>(QStringLiteral("SpinBoxGuideSteadyTime"))->setValue(entries.steadySeconds);
}

void WindowDriver::ClickIn(const QWidget& window, const QString& name) {
  auto* button = FindIn<QPushButton>(window, name);
  ASSERT_NE(button, nullptr);
  // A click on a hidden or disabled button would be dropped without a sign, so the test fails here
  // instead.
  ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name.toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}

void WindowDriver::TypeIn(const QWidget& window, const QString& name, const QString& text) {
  auto* edit = FindIn<QLineEdit>(window, name);
  ASSERT_NE(edit, nullptr);
  QTest::mouseClick(edit, Qt::LeftButton);
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  TypeLetters(*edit, text);
}

void WindowDriver::ClickInGuide(const QString& name) {
  ClickIn(*Calibration().Guide(), name);
}

void WindowDriver::TypeInGuide(const QString& name, const QString& text) {
  TypeIn(*Calibration().Guide(), name, text);
}

void TypeLetters(QWidget& widget, const QString& text) {
  // Letter by letter with the letter's text, as a keyboard of any layout
  // delivers it: QTest's own typing knows only ASCII.
  for (const QChar letter : text) {
    // With an unknown key code the widget has just the event's text to go by. "2,5" is sent as
    // three such clicks.
    QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key_unknown, QString(letter), Qt::NoModifier);
  }
}

bool WindowDriver::WaitEnabled(const QString& name) {
  auto* button = InGuide<QPushButton>(name);
  // The button is found once and watched through the whole wait, so it has to outlive it.
  return button != nullptr &&
         WaitUntil([button] { return button->isVisible() && button->isEnabled(); });
}

QString WindowDriver::GuideText(const QString& labelName) const {
  const auto* label = InGuide<QLabel>(labelName);
  return label ? label->text() : QString();
}

void WindowDriver::AnswerIn(const QWidget& window, QMessageBox::StandardButton button) {
  // The answer may close the window: it is looked for anew each time.
  const QPointer<const QWidget> asking(&window);
  // Once the window is deleted the QPointer reads null and the lookup gives null, where a plain
  // reference would dangle.
  const auto question = [asking]() -> QMessageBox* {
    return asking ? asking->findChild<QMessageBox*>(QStringLiteral("MessageBoxQuestion")) : nullptr;
  };
  QMessageBox* box = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    box = question();
    return box != nullptr && box->isVisible();
  }));
  // button has to be one of those the box offers.
  QTest::mouseClick(box->button(button), Qt::LeftButton);
  // A box that is deleted, one that is merely hidden and one gone with its window all count as
  // answered.
  ASSERT_TRUE(WaitUntil([&] {
    QMessageBox* open = question();
    return open == nullptr || !open->isVisible();
  }));
}

void WindowDriver::Answer(QMessageBox::StandardButton button) {
  AnswerIn(*Calibration().Guide(), button);
}

namespace {

// How much of colour a pixel on white shows: a line drawn with antialiasing
// lays its colour over the white in part where it falls between pixels, so
// a pixel is white * (1 - a) + colour * a in every component alike. The
// share a when all components agree on it, else 0.
double ShareOfColourOverWhite(const QColor& pixel, const QColor& colour) {
  // The shares of a true blend still differ a little from rounding. For pure red, pixel (255, 128,
  // 128) gives 0.498 from green and from blue and passes; (255, 128, 200) gives 0.498 and 0.216,
  // too far apart, and returns 0.
  constexpr double kSameShare = 0.12;
  const int pixelParts[] = {pixel.red(), pixel.green(), pixel.blue()};
  const int colourParts[] = {colour.red(), colour.green(), colour.blue()};
  // Starting at 1 also rejects pixels darker than the colour. With a component of 100 and a pixel
  // of 0 the share is 255 / 155 = 1.65; lowest stays at 1, the gap is 0.65 and the result 0.
  double lowest = 1.0;
  double highest = 0.0;
  bool judged = false;
  for (int part = 0; part < 3; ++part) {
    const int room = 255 - colourParts[part];
    // Room is how far the component lies below white. At 230 it is 25, so the pixel may go down to
    // 206 before it is refused. This branch also keeps the division below from a zero room, as
    // red's 255 would give.
    if (room < 64) {
      // A component the colour keeps near white tells little; it must stay so.
      if (255 - pixelParts[part] > room + 24) return 0.0;
      continue;
    }
    const double share = static_cast<double>(255 - pixelParts[part]) / room;
    lowest = std::min(lowest, share);
    highest = std::max(highest, share);
    judged = true;
  }
  // A colour with its three components above 191 leaves nothing to judge by, so no pixel matches
  // it.
  if (!judged || highest - lowest > kSameShare) return 0.0;
  return lowest;
}

}  // namespace

int PixelsOfColour(QWidget& widget, const QColor& colour, const QRect& inside) {
  const QImage image = widget.grab().toImage();
  return PixelsOfColour(inside.isEmpty() ? image : image.copy(inside), colour);
}

int PixelsOfColour(const QImage& image, const QColor& colour) {
  // At least this much of the colour counts as the line's pixel.
  constexpr double kLeastShare = 0.4;
  int pixels = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // A thin line lying between two pixel rows gives each about half its colour. At 0.498 both
      // rows count, while plain white has a share of 0 and does not.
      pixels += ShareOfColourOverWhite(image.pixelColor(x, y), colour) >= kLeastShare ? 1 : 0;
    }
  }
  return pixels;
}

}  // namespace zorit::test
