// The pieces the window is made of: the handler guard and its error box, the
// port box and its list, the value grid, the status labels.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "app/core/port_list.h"
#include "app/core/remembered_port.h"
#include "app/support/error_box.h"
#include "app/support/file_chooser.h"
#include "app/widgets/auto_size_label.h"
#include "app/widgets/value_list_editor.h"
#include "tests/app/window_fixture.h"

namespace zorit::test {
namespace {

// --- The handler guard ------------------------------------------------------

// A step the handler would take after the one that throws: the guard must
// leave it undone. The throw is conditional, so the step is reachable code.
void ThrowThenStep(bool fail, bool& stepRan) {
  // Both paths run in the guard test: the call with false shows that the handler was really
  // entered, and the call with true shows that nothing after the throw happens.
  if (fail) {
    throw std::runtime_error("Обрыв связи");
  }
  stepRan = true;
}

TEST(HandlerGuard, ReportsWhatEscapesAHandlerAndTheEventLoopGoesOn) {
  ErrorRecorder errors;
  bool stepBeforeFailureRan = false;
  bool stepAfterThrowRan = false;
  bool laterEventRan = false;
  // Guarded sits inside the timer's slot, so the exception is caught before it can unwind into
  // Qt's event loop. Without the first call, a handler that was not entered at all would also
  // leave stepAfterThrowRan false and look like a working guard.
  QTimer::singleShot(0, [&] {
    ui::Guarded([&] {
      ThrowThenStep(false, stepBeforeFailureRan);
      ThrowThenStep(true, stepAfterThrowRan);
    });
  });
  // An int has no what() to quote, so this covers throws that are not derived from std::exception;
  // the report expected for it is an empty message.
  QTimer::singleShot(0, [] { ui::Guarded([] { throw 42; }); });
  // This timer is due after the two zero timers, so its flag shows that the loop still delivers
  // events once both handlers have thrown.
  QTimer::singleShot(1, [&] { laterEventRan = true; });
  ASSERT_TRUE(WaitUntil([&] { return laterEventRan; }));
  EXPECT_TRUE(stepBeforeFailureRan);
  EXPECT_FALSE(stepAfterThrowRan);
  EXPECT_EQ(errors.Messages(), (QStringList{QStringLiteral("Обрыв связи"), QString()}));
}

// The box is titled with the program's name, not its file's.
TEST(HandlerGuard, WithoutARecorderTheMessageShowsInACriticalBox) {
  // SetErrorReporter hands back the reporter it replaces. It is kept here and put back after the
  // box has closed, so that later errors are recorded again instead of raising a modal box that
  // waits for a click.
  const ui::ErrorReporter recorder = ui::SetErrorReporter({});
  QString shownText;
  QString shownTitle;
  QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
  QTimer closer;
  // ShowError does not return while its box is open, so the box has to be looked at from inside
  // its own event loop. Every 10 ms the timer looks for an active modal message box, copies what
  // it shows and accepts it; a tick that finds none does nothing, and the next one tries again.
  // The expectations work on the copies, as the box is gone by then.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shownText = box->text();
      shownTitle = box->windowTitle();
      shownIcon = box->icon();
      box->accept();
    }
  });
  closer.start(std::chrono::milliseconds{10});
  ui::ShowError(QStringLiteral("Неверное значение"));
  closer.stop();
  ui::SetErrorReporter(recorder);
  EXPECT_EQ(shownText, QStringLiteral("Неверное значение"));
  EXPECT_EQ(shownTitle, QStringLiteral("Зорит 2V"));
  EXPECT_EQ(shownIcon, QMessageBox::Critical);
}

// Qt's own texts in the panel's language: the file dialog the panel opens,
// with its standard buttons, speaks Russian, whatever the test machine's
// language.
TEST(QtTexts, TheFileDialogSpeaksRussian) {
  QStringList buttons;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      for (const QPushButton* button : dialog->findChildren<QPushButton*>()) {
        // The dialog may own buttons it keeps hidden; their texts say nothing of what the user
        // reads.
        if (button->isVisible()) {
          // A shortcut letter is marked by an ampersand inside the text: "&Отмена" has to become
          // "Отмена" to match the plain word below.
          buttons << button->text().remove(QLatin1Char('&'));
        }
      }
      // Rejecting ends the modal call, and the chooser then returns an empty path.
      dialog->reject();
    }
  });
  closer.start(std::chrono::milliseconds{10});
  ui::DialogFileChooser chooser;
  const QString chosen =
      chooser.FileToRead(nullptr, {QStringLiteral("Загрузить параметры канала 1"), QString(),
                                   QStringLiteral("Параметры (*.json)")});
  closer.stop();
  EXPECT_TRUE(chosen.isEmpty());
  EXPECT_TRUE(buttons.contains(QStringLiteral("Открыть"))) << buttons.join('|').toStdString();
  EXPECT_TRUE(buttons.contains(QStringLiteral("Отмена"))) << buttons.join('|').toStdString();
}

// The empty subclass gives the tests a suite name of their own; the window, the simulated slave
// and errors_ come from WindowFixture.
class WindowGuard : public WindowFixture {};

TEST_F(WindowGuard, AConversionErrorInAHandlerIsShownAndTheWindowGoesOn) {
  ConnectToSlave();
  TypeIntoCell(QStringLiteral("ValueListEditorParam"), 1, QStringLiteral("abc"));
  // Connecting has already caused traffic. Dropping it here makes the empty request list below
  // speak of the write click alone: the conversion fails before anything is sent.
  Slave().ClearRequests();
  Click(QStringLiteral("ButtonWrite"));
  EXPECT_EQ(errors_.Messages().size(), 1);
  EXPECT_TRUE(Slave().Requests().empty());

  // A click handled normally after the error shows that the window still works and that the
  // connection can still be closed.
  Click(QStringLiteral("SpeedButtonDisconnect"));
  EXPECT_EQ(LabelText(QStringLiteral("LabelConnStat")), QStringLiteral("Отключено"));
}

// --- The port box ------------------------------------------------------------

// A fake /sys/class/tty: one folder per terminal, with a "device" folder when
// hardware stands behind it and, for on-board ports, the UART type.
class FakeTtyClass {
 public:
  // EXPECT and not ASSERT: a fatal assertion returns from the function, which a constructor does
  // not allow.
  FakeTtyClass() { EXPECT_TRUE(root_.isValid()); }
  // A null uartType leaves the type file out altogether, which is a different case from a file
  // that says "0". A failed ASSERT leaves Add only; the calling test goes on.
  void Add(const QString& name, bool hasDevice, const char* uartType = nullptr) {
    QDir dir(root_.path());
    ASSERT_TRUE(dir.mkpath(name));
    if (hasDevice) {
      ASSERT_TRUE(dir.mkpath(name + QStringLiteral("/device")));
    }
    if (uartType) {
      // The QFile closes at the end of this block, so the text is on disk before a port list reads
      // it.
      QFile type(dir.filePath(name + QStringLiteral("/type")));
      ASSERT_TRUE(type.open(QIODevice::WriteOnly));
      type.write(uartType);
    }
  }
  std::filesystem::path Path() const { return root_.path().toStdString(); }

 private:
  // The folder is deleted together with this object, so a FakeTtyClass has to outlive every lookup
  // made through its Path().
  QTemporaryDir root_;
};

TEST(PortList, ListsAdaptersThenOnBoardPortsWithAUartInNaturalOrder) {
  FakeTtyClass tty;
  // The entries are added out of order on purpose. Expected are the ttyUSB names, then ttyACM,
  // then ttyS, each group sorted by number: as plain text "ttyS10" would come before "ttyS2".
  tty.Add(QStringLiteral("ttyS10"), true, "4\n");
  tty.Add(QStringLiteral("ttyS2"), true, "4\n");
  tty.Add(QStringLiteral("ttyS1"), true, "0\n");  // no UART answered there
  tty.Add(QStringLiteral("ttyS3"), true);         // no type to tell
  tty.Add(QStringLiteral("ttyACM0"), true);
  tty.Add(QStringLiteral("ttyUSB10"), true);
  tty.Add(QStringLiteral("ttyUSB2"), true);
  tty.Add(QStringLiteral("ttyUSB3"), false);  // gone, no hardware behind it
  tty.Add(QStringLiteral("tty0"), false);
  tty.Add(QStringLiteral("console"), false);
  EXPECT_EQ(
      ui::SerialPortNames(tty.Path()),
      (QStringList{QStringLiteral("ttyUSB2"), QStringLiteral("ttyUSB10"), QStringLiteral("ttyACM0"),
                   QStringLiteral("ttyS2"), QStringLiteral("ttyS10")}));
}

TEST(PortList, AMissingFolderGivesNoPorts) {
  FakeTtyClass tty;
  // The fake root exists but this child does not; the lookup has to answer with an empty list and
  // not with an exception.
  EXPECT_TRUE(ui::SerialPortNames(tty.Path() / "missing").isEmpty());
}

TEST(PortList, TextBecomesAPathUnderDevUnlessItIsOneAlready) {
  // A leading slash is what marks a path here: "pts/3" has a slash inside and still gets the /dev/
  // prefix. The text is not trimmed either, so " ttyS0" keeps its space.
  const struct {
    QString text;
    std::string path;
  } cases[] = {
      {QStringLiteral("ttyUSB0"), "/dev/ttyUSB0"}, {QStringLiteral("/dev/pts/7"), "/dev/pts/7"},
      {QStringLiteral(" ttyS0"), "/dev/ ttyS0"},   {QString(), "/dev/"},
      {QStringLiteral("pts/3"), "/dev/pts/3"},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(ui::PortPathFromText(item.text), item.path) << item.text.toStdString();
  }
}

TEST(PortBox, SelectsTheFirstPortOrTheDefaultNameWhenThereIsNone) {
  FakeTtyClass tty;
  ui::PortComboBox box;
  box.UsePortSource(tty.Path());
  EXPECT_EQ(box.count(), 0);
  EXPECT_EQ(box.currentText(), QStringLiteral("ttyUSB0"));

  // The on-board port is added first, yet the adapter ttyACM1 must be selected, because the list
  // puts adapters ahead. The type has no line end here, unlike in the list test, and is accepted
  // both ways.
  tty.Add(QStringLiteral("ttyS0"), true, "4");
  tty.Add(QStringLiteral("ttyACM1"), true);
  box.UsePortSource(tty.Path());
  EXPECT_EQ(box.count(), 2);
  EXPECT_EQ(box.currentText(), QStringLiteral("ttyACM1"));
}

class WindowPortBox : public WindowFixture {};

TEST_F(WindowPortBox, TheListIsLookedUpAgainWhenItOpensAndTheTypedTextStays) {
  FakeTtyClass tty;
  tty.Add(QStringLiteral("ttyS0"), true, "4");
  auto* box = Find<ui::PortComboBox>(QStringLiteral("ComboBoxComPort"));
  ASSERT_NE(box, nullptr);
  box->UsePortSource(tty.Path());
  // The name is not in the fake folder, so it cannot come from the list: if it is still shown at
  // the end, the typed text itself was kept.
  TypePort(QStringLiteral("COM25"));

  // This port appears after UsePortSource has read the folder, so it can be found only by a new
  // lookup when the list opens. It sorts ahead of ttyS0 and takes index 0.
  tty.Add(QStringLiteral("ttyUSB0"), true);
  QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(WaitUntil([box] { return box->view()->isVisible(); }));
  // Closing the list without choosing an item leaves the text to the box alone.
  box->hidePopup();
  EXPECT_EQ(box->count(), 2);
  EXPECT_EQ(box->itemText(0), QStringLiteral("ttyUSB0"));
  EXPECT_EQ(box->currentText(), QStringLiteral("COM25"));
}

// The layout gives the list 13-pixel rows, the height of a line of the
// dialog font; a larger font or another item delegate would change it.
TEST_F(WindowPortBox, TheOpenListShowsEveryPortInARowOfTheItemHeight) {
  constexpr int kItemHeight = 13;
  FakeTtyClass tty;
  tty.Add(QStringLiteral("ttyUSB0"), true);
  tty.Add(QStringLiteral("ttyACM0"), true);
  tty.Add(QStringLiteral("ttyS0"), true, "4");
  auto* box = Find<ui::PortComboBox>(QStringLiteral("ComboBoxComPort"));
  ASSERT_NE(box, nullptr);
  box->UsePortSource(tty.Path());

  QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
  // Rows have a position only once the list is on screen, so the wait has to come before the
  // measuring.
  ASSERT_TRUE(WaitUntil([box] { return box->view()->isVisible(); }));
  QAbstractItemView* list = box->view();
  ASSERT_EQ(box->count(), 3);
  for (int row = 0; row < box->count(); ++row) {
    // The rectangle is relative to the list's viewport: the three rows must start at 0, 13 and 26,
    // which also rules out spacing between rows and a scrolled list.
    const QRect shown = list->visualRect(box->model()->index(row, box->modelColumn()));
    EXPECT_EQ(shown.height(), kItemHeight) << box->itemText(row).toStdString();
    EXPECT_EQ(shown.top(), row * kItemHeight) << box->itemText(row).toStdString();
  }
  box->hidePopup();
}

// The box as the window sets it up at start, but looking at a fake
// /sys/class/tty: the port that connected last when it is present, otherwise
// the first port listed, otherwise the default name.
TEST_F(WindowPortBox, AtStartItShowsTheRememberedPortWhenPresentElseTheFirstListed) {
  FakeTtyClass tty;
  tty.Add(QStringLiteral("ttyUSB3"), true);
  tty.Add(QStringLiteral("ttyUSB1"), true);
  // Each call builds a new window, as a start of the program would, so the remembered port is read
  // anew; the fixture's own window stays open beside it. The lambda returns a value, so it cannot
  // use ASSERT and returns an empty text when the box is missing.
  const auto startText = [&tty] {
    TForm1 window;
    auto* box = window.findChild<ui::PortComboBox*>(QStringLiteral("ComboBoxComPort"));
    EXPECT_TRUE(box && box->isEditable());
    if (!box) return QString();
    box->UsePortSource(tty.Path());
    return box->currentText();
  };
  EXPECT_EQ(startText(), QStringLiteral("ttyUSB1")) << "nothing remembered";

  ConnectToSlave();  // a pseudo-terminal, by its full path
  ASSERT_EQ(LabelText(QStringLiteral("LabelConnStat")), QStringLiteral("Подключено"));
  // The slave's path is not in the fake folder, yet it is chosen: a remembered full path counts as
  // present when it exists, listed or not.
  EXPECT_EQ(startText(), QString::fromStdString(Slave().PortPath()));

  Click(QStringLiteral("SpeedButtonDisconnect"));
  TypePort(QStringLiteral("ttyUSB3"));
  Click(QStringLiteral("SpeedButtonConnect"));  // there is no such device: not remembered
  ASSERT_EQ(LabelText(QStringLiteral("LabelConnStat")), QStringLiteral("Ошибка"));
  EXPECT_EQ(startText(), QString::fromStdString(Slave().PortPath()));

  // RememberPort sets the name directly, without a connection. ttyUSB3 is listed and wins over the
  // first port; ttyUSB9 and the missing path are not present, so the choice falls back to ttyUSB1.
  ui::RememberPort(QStringLiteral("ttyUSB3"));
  EXPECT_EQ(startText(), QStringLiteral("ttyUSB3")) << "a listed name";
  ui::RememberPort(QStringLiteral("ttyUSB9"));
  EXPECT_EQ(startText(), QStringLiteral("ttyUSB1")) << "a name no longer present";
  ui::RememberPort(QStringLiteral("/dev/zorit-missing-port"));
  EXPECT_EQ(startText(), QStringLiteral("ttyUSB1")) << "a path no longer present";
}

// --- The value grid -----------------------------------------------------------

TEST(ValueGrid, KeysAreFixedAndValuesTypedStayUntilTheProgramWritesThem) {
  ui::ValueListEditor grid;
  grid.SetKeys({QStringLiteral("Тип канала"), QStringLiteral("Название")});
  grid.SetColumnWidths(104, 83);
  ASSERT_EQ(grid.RowCount(), 2);
  // Key and Value count rows from 1, while item() and setCurrentCell() count from 0: Key(2) is the
  // cell item(1, 0). Column 0 holds the keys, column 1 the values.
  EXPECT_EQ(grid.Key(2), QStringLiteral("Название"));
  EXPECT_FALSE(grid.item(0, 0)->flags().testFlag(Qt::ItemIsEditable));
  EXPECT_TRUE(grid.item(0, 1)->flags().testFlag(Qt::ItemIsEditable));

  grid.show();
  TypeIntoCell(grid, 2, QStringLiteral("ZR2"));
  EXPECT_EQ(grid.Value(2), QStringLiteral("ZR2"));  // the editor is still open
  EXPECT_TRUE(grid.Value(1).isEmpty());

  // The cell's editor still holds "ZR2" at this moment. Closing it must not commit that old text
  // over the value the program has just written.
  grid.SetValue(2, QStringLiteral("CH4"));
  EXPECT_EQ(grid.Value(2), QStringLiteral("CH4"));
  grid.setCurrentCell(0, 1);  // moving away closes the editor
  EXPECT_EQ(grid.Value(2), QStringLiteral("CH4"));
  EXPECT_EQ(grid.Key(2), QStringLiteral("Название"));
}

TEST(ValueGrid, OneClickOnAValueOpensItsEditorAndOneOnAKeyDoesNot) {
  ui::ValueListEditor grid;
  grid.SetKeys({QStringLiteral("Тип канала"), QStringLiteral("Название")});
  grid.SetColumnWidths(104, 83);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

  const auto clickCell = [&grid](int row, int column) {
    // The rectangle is in viewport coordinates, so the click goes to the viewport and not to the
    // grid itself.
    const QRect cell = grid.visualRect(grid.model()->index(row, column));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  };
  clickCell(0, 0);
  // indexWidget gives the editor open on a cell, so null means that the click on the key opened
  // none.
  EXPECT_EQ(grid.indexWidget(grid.model()->index(0, 0)), nullptr);

  clickCell(1, 1);
  auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(grid.model()->index(1, 1)));
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("CH4"));
  EXPECT_EQ(grid.Value(2), QStringLiteral("CH4"));
}

// --- The status labels ------------------------------------------------------------

TEST(StatusLabel, GrowsAndShrinksWithItsTextKeepingItsCorner) {
  QWidget parent;
  ui::AutoSizeLabel label(&parent);
  label.move(80, 56);
  // The parent is not shown and no event loop runs here, so the label has to resize within setText
  // itself.
  label.setText(QStringLiteral("..."));
  const int shortWidth = label.width();
  label.setText(QStringLiteral("Error"));
  EXPECT_GT(label.width(), shortWidth);
  EXPECT_GE(label.width(), label.fontMetrics().horizontalAdvance(QStringLiteral("Error")));
  label.setText(QStringLiteral("OK"));
  // "OK" has to end up narrower than the text "Error" alone, so a label that only ever grows would
  // fail here.
  EXPECT_LT(label.width(), label.fontMetrics().horizontalAdvance(QStringLiteral("Error")));
  EXPECT_EQ(label.pos(), QPoint(80, 56));
}

}  // namespace
}  // namespace zorit::test
