#pragma once
// The window end to end: one TForm1 on Qt's offscreen platform, driven by
// real clicks and key strokes. Shared by the window's test programs on every
// platform; where the device comes from is the business of the fixtures built
// on it.

#include <gtest/gtest.h>

#include <QAction>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>

#include "app/calibration/calibration_extras.h"
#include "app/main_window/Unit1.h"
#include "app/main_window/extra_windows.h"
#include "app/support/error_box.h"
#include "app/widgets/value_list_editor.h"
#include "tests/app/scoped_settings.h"

// Texts in failure messages as text, not as the bytes of their letters.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace zorit::test {

// Long enough for a few 300 ms transactions on a busy machine; a condition
// polled against it returns as soon as it holds.
inline constexpr std::chrono::milliseconds kWaitLimit{5000};

// The whole main of a window test program: creates its one QApplication, on
// the offscreen platform unless QT_QPA_PLATFORM says otherwise, runs the
// tests and ends the application before the program's statics go.
int RunWindowTests(int argc, char** argv);

// Empties the window's stored settings (in the tests' own settings folder).
void ForgetSettings();

// Takes the messages the handler guard would show in the error box, for as
// long as it lives.
class ErrorRecorder {
 public:
  ErrorRecorder();
  ~ErrorRecorder();
  ErrorRecorder(const ErrorRecorder&) = delete;
  ErrorRecorder& operator=(const ErrorRecorder&) = delete;

  const QStringList& Messages() const { return messages_; }
  void Clear() { messages_.clear(); }

 private:
  QStringList messages_;
  ui::ErrorReporter previous_;
};

// Runs the event loop until condition holds or limit passes; whether it held.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = kWaitLimit);

// Opens the editor of row's value cell as the F2 key does and types text
// into it key by key; the editor stays open.
void TypeIntoCell(ui::ValueListEditor& grid, int row, const QString& text);

// Types text into the widget key by key, Cyrillic included.
void TypeLetters(QWidget& widget, const QString& text);

// The pixels of this colour in a widget's grab, within the rectangle given
// (the whole widget when it is empty): a line of that colour drawn there on
// white, its antialiased pixels counted where they show at least 40 % of it.
int PixelsOfColour(QWidget& widget, const QColor& colour, const QRect& inside = {});
// The same of a picture, all of it.
int PixelsOfColour(const QImage& image, const QColor& colour);

class WindowDriver : public ::testing::Test {
 public:
  // What the guide's first page is given: entries that pass every check.
  struct Entries {
    QString tag = QStringLiteral("Т-17");
    QString technician = QStringLiteral("Иванов И. И.");
    QString gas = QStringLiteral("2,5");
    QString lot = QStringLiteral("L-4521");
    QString expires = QStringLiteral("2099-12-31");
    QString zeroLot = QStringLiteral("N2-118");
    QString zeroExpires = QStringLiteral("2099-06-30");
    int steadySeconds = 1;
  };

 protected:
  void SetUp() override;
  // Closes the window (a connected window disconnects, as on a real close).
  void TearDown() override;

  TForm1& Window() const { return *window_; }

  // A control of the window by its name; fails the test when it is missing
  // or of another kind.
  template <class Control = QWidget>
  Control* Find(const QString& name) const {
    auto* control = window_->findChild<Control*>(name);
    EXPECT_NE(control, nullptr) << "no control " << name.toStdString() << " of that kind";
    return control;
  }

  // Clears the port box's field and types text into it key by key.
  void TypePort(const QString& text);
  // A left click in the middle of the named control, then the wait until
  // every job it gave the device thread has come back and shown.
  void Click(const QString& name);
  // The click alone: the jobs it started may still be queued or running.
  void ClickWithoutWaiting(const QString& name);
  // Runs the event loop until the device thread has nothing left to report.
  void WaitForDevice();
  // Types port and clicks "Подключить".
  void ConnectTo(const QString& port);

  // Sets row's value the way the technician does: a double click opens the
  // cell's editor, the old text is selected and replaced key by key, and
  // Return closes the editor unless leaveOpen.
  void TypeIntoCell(const QString& gridName, int row, const QString& text, bool leaveOpen = false);
  // Rows 1 to the grid's last, as shown.
  QStringList GridValues(const QString& gridName) const;

  // The window's extra windows and the actions that open them.
  ui::ExtraWindows& Extras() const;
  // Triggers the named action as a click on its context-menu entry does,
  // after checking that the named table's context menu offers it.
  void ChooseFromContextMenu(const QString& tableName, const QString& actionName);
  // Presses a shortcut with the main window active.
  void PressShortcut(Qt::Key key);
  // Open the trend and the exchange log with their shortcuts and wait until
  // they show.
  ui::TrendWindow* OpenTrend();
  ui::ExchangeLogWindow* OpenLog();

  QAction* Action(const QString& name) const;

  // The guided calibration: its window and its steps.
  ui::CalibrationExtras& Calibration() const;
  // The guide opened with Ctrl+K.
  ui::GuideWindow& OpenGuide();
  // The calibration records opened from the calibration panel's context
  // menu, once they show.
  ui::RecordsWindow* OpenRecords();
  // The guide's first page filled in, the steadiness rule shortened (to a
  // second unless told), and "Далее" pressed; the zero step's page once it shows.
  void StartGuide(const Entries& entries);
  // The first page filled in as StartGuide does, "Далее" not pressed.
  void FillGuide(const Entries& entries);

  // A control of the guide by name.
  template <class Control = QWidget>
  Control* InGuide(const QString& name) const {
    return FindIn<Control>(*Calibration().Guide(), name);
  }
  void ClickInGuide(const QString& name);
  void TypeInGuide(const QString& name, const QString& text);
  bool WaitEnabled(const QString& name);
  QString GuideText(const QString& labelName) const;
  // Waits for the guide's question and answers it with a click.
  void Answer(QMessageBox::StandardButton button);

  // The same in any window of the panel's own.
  template <class Control = QWidget>
  static Control* FindIn(const QWidget& window, const QString& name) {
    auto* control = window.findChild<Control*>(name);
    EXPECT_NE(control, nullptr) << "no control " << name.toStdString() << " in "
                                << window.objectName().toStdString();
    return control;
  }
  // A left click on the named push button, once shown and enabled.
  static void ClickIn(const QWidget& window, const QString& name);
  // Clears the named line edit and types text into it key by key.
  static void TypeIn(const QWidget& window, const QString& name, const QString& text);
  // Waits for the window's question and answers it with a click.
  static void AnswerIn(const QWidget& window, QMessageBox::StandardButton button);

  QString LabelText(const QString& name) const;
  // The value cell of row (row 1 is the first key) of the named grid.
  QString GridValue(const QString& gridName, int row) const;

  ErrorRecorder errors_;
  std::unique_ptr<TForm1> window_;
};

}  // namespace zorit::test
