// The records window: the records of the store, newest first, filtered by
// tag and channel, exported as the records' CSV in either form, and the
// selected one saved as a certificate; each channel's due date and the view
// of the channels overdue or due soon; records another program adds shown
// by themselves.

#include "app/calibration/records_window.h"

#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <cmath>

#include "app/bump_test/bump_curve_painter.h"
#include "app/calibration/record_fields.h"
#include "app/files/csv_forms.h"
#include "records/bump_record.h"
#include "records/due_dates.h"
#include "records/record_export.h"
#include "records/record_store.h"
#include "tests/app/calibration_guide_fixture.h"
#include "tests/records/bump_sample.h"

namespace zorit::test {
namespace {

// Builds a passed record on which the tests then change single fields. Channel 1 is named CH4 and
// every other number "Окс"; a step of kind "zero" gets gas 0.0 and any other kind 2.5.
CalibrationRecord Step(const char* time, const char* tag, int channel, const char* kind,
                       double asLeft) {
  CalibrationRecord record;
  record.time = time;
  record.tag = tag;
  record.channel = channel;
  record.kind = kind;
  record.channelName = channel == 1 ? "CH4" : "Окс";
  // The std::string makes this compare the letters; with two char pointers == would compare
  // addresses.
  record.gasConcentration = kind == std::string("zero") ? 0.0 : 2.5;
  record.asLeft = asLeft;
  record.passed = true;
  record.program = "zorit-panel";
  return record;
}

// Helpers that drive the window as a user would, with mouse and keys, and read back what its
// tables show. Widgets are found by object name, so these names must match those the window sets:
// findChild returns null for a name it doesn't find. Bump tests are written through a RecordStore
// of the helper's own on the same path, not through the window.
class RecordsWindowTest : public GuideTest {
 protected:
  QTableWidget& Table(ui::RecordsWindow& window) {
    return *window.findChild<QTableWidget*>(QStringLiteral("TableWidgetRecords"));
  }
  // The time column of each row shown.
  QStringList Times(ui::RecordsWindow& window) {
    QStringList times;
    QTableWidget& table = Table(window);
    // The position in RecordCaptions() is used as the table's column, so both must keep the same
    // order.
    const auto column = static_cast<int>(ui::RecordCaptions().indexOf(QStringLiteral("время")));
    for (int row = 0; row < table.rowCount(); ++row) times << table.item(row, column)->text();
    return times;
  }
  QTableWidget& DueTable(ui::RecordsWindow& window) {
    return *window.findChild<QTableWidget*>(QStringLiteral("TableWidgetRecordsDue"));
  }
  // The column of the table under this caption.
  static int Column(const QTableWidget& table, const QString& caption) {
    // Gives the logical column, the one item() takes, which stays the same when the header shows
    // the columns in another order.
    for (int column = 0; column < table.columnCount(); ++column) {
      if (table.horizontalHeaderItem(column)->text() == caption) return column;
    }
    // ASSERT macros need a function returning void, so a missing caption is recorded as a failure
    // and the search falls back to column 0; the comparison that follows then usually fails as
    // well.
    ADD_FAILURE() << "no column " << caption.toStdString();
    return 0;
  }
  // Each row's texts in these columns, joined by '|'.
  static QStringList Rows(const QTableWidget& table, const QStringList& captions) {
    QStringList rows;
    for (int row = 0; row < table.rowCount(); ++row) {
      QStringList texts;
      for (const QString& caption : captions) {
        const QTableWidgetItem* item = table.item(row, Column(table, caption));
        // A cell with no item reads "-" and one with an empty text reads "", so the two can be
        // told apart in the joined row: "Т-17|-" against "Т-17|".
        texts << (item ? item->text() : QStringLiteral("-"));
      }
      rows << texts.join('|');
    }
    return rows;
  }
  // The tag field emptied and this typed into it, key by key.
  static void TypeTag(ui::RecordsWindow& window, const QString& text) {
    // The click gives the field the focus; Ctrl+A and Delete then clear what an earlier call
    // typed, so calls can follow one another in one test. With an empty text the field is simply
    // left empty, which is how the filter is lifted.
    auto* tag = window.findChild<QLineEdit*>(QStringLiteral("LineEditRecordsTag"));
    QTest::mouseClick(tag, Qt::LeftButton);
    QTest::keyClick(tag, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(tag, Qt::Key_Delete);
    TypeLetters(*tag, text);
  }
  static void ClickTab(ui::RecordsWindow& window, int index) {
    // Index 1 is the view of channels due and index 2 the bump tests. The click goes to the tab
    // bar itself, at the middle of that tab, since tabRect is in the bar's coordinates.
    QTabBar* bar = window.findChild<QTabWidget*>(QStringLiteral("TabWidgetRecords"))->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
  }
  QTableWidget& BumpTable(ui::RecordsWindow& window) {
    return *window.findChild<QTableWidget*>(QStringLiteral("TableWidgetRecordsBumps"));
  }
  // A bump test written to the store as zorit bump --record writes it:
  // begun before the gas, completed after.
  void AddBump(const std::string& time, const char* tag, int channel, const char* result,
               int intervalDays = 30) const {
    // Of the measured figures only the peak and t90 are filled in, which leaves the t50 column
    // empty for the test of the bump tab.
    BumpRecord r;
    r.time = time;
    r.tag = tag;
    r.channel = channel;
    r.channelName = channel == 1 ? "CH4" : "Окс";
    r.gasConcentration = 2.5;
    r.peak = 2.4;
    r.t90 = 12.5;
    r.intervalDays = intervalDays;
    r.result = result;
    // Only a passed test has no reason; any other result gets the same fixed one.
    r.reason = result == std::string(kBumpPassedKey) ? "" : "пик ниже 80 % газа";
    KeepBump(r);
  }
  // The test begun and, when finish is set, completed: its id.
  std::int64_t KeepBump(const BumpRecord& test, bool finish = true) const {
    // The store is opened for this call and closed on return, so a call made while the window is
    // shown acts as another program writing to the file.
    RecordStore store(RecordsPath().toStdString());
    BumpRecord r = test;
    // The id BeginBump returns has to be on the record before CompleteBump gets it. With finish
    // false the row stays as a program that ended during the exposure would leave it.
    r.id = store.BeginBump(r);
    if (finish) store.CompleteBump(r);
    return r.id;
  }
  static void ClickRow(QTableWidget& table, int row, Qt::KeyboardModifiers modifiers = {}) {
    // visualItemRect is in the viewport's coordinates, so the click must go to the viewport and
    // not to the table, whose headers would shift it. Without modifiers the click replaces the
    // selection; with Control it adds the row.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, modifiers,
                      table.visualItemRect(table.item(row, 0)).center());
  }
};

using std::chrono::year_month_day;

year_month_day Ymd(const QDate& date) {
  // The month and day of std::chrono are built from unsigned, hence the casts from QDate's int.
  return year_month_day{std::chrono::year{date.year()},
                        std::chrono::month{static_cast<unsigned>(date.month())},
                        std::chrono::day{static_cast<unsigned>(date.day())}};
}

QString Text(year_month_day date) {
  // DateText gives the same form as the window's date cells, so expected texts can be joined from
  // it.
  return QString::fromStdString(DateText(date));
}

// A record's time on this day, in the morning.
std::string TimeOn(const QDate& date) {
  // The offset is written out, so the text is the same in whatever time zone the test runs.
  return date.toString(Qt::ISODate).toStdString() + "T09:00:00+03:00";
}

TEST_F(RecordsWindowTest, ListsFiltersAndExportsTheRecords) {
  AddRecord(Step("2026-12-01T10:00:00+03:00", "Т-17", 1, "zero", 0.0));
  AddRecord(Step("2026-12-01T10:05:00+03:00", "Т-17", 1, "value", 2.48));
  AddRecord(Step("2026-12-02T11:00:00+03:00", "Т-17", 2, "zero", 0.01));
  AddRecord(Step("2026-12-03T12:00:00+03:00", "Б-3", 1, "zero", 0.02));

  ui::RecordsWindow* records = OpenRecords();
  ASSERT_NE(records, nullptr);
  ui::RecordsWindow& window = *records;
  // The records were added oldest first; the window must turn them round.
  EXPECT_EQ(Times(window), (QStringList{"2026-12-03T12:00:00+03:00", "2026-12-02T11:00:00+03:00",
                                        "2026-12-01T10:05:00+03:00", "2026-12-01T10:00:00+03:00"}));

  auto* tag = window.findChild<QLineEdit*>(QStringLiteral("LineEditRecordsTag"));
  ASSERT_NE(tag, nullptr);
  QTest::mouseClick(tag, Qt::LeftButton);
  // The tag alone leaves three records, two of channel 1 and one of channel 2; the channel chosen
  // next takes away the last.
  TypeLetters(*tag, QStringLiteral("Т-17"));
  auto* channel = window.findChild<QComboBox*>(QStringLiteral("ComboBoxRecordsChannel"));
  ASSERT_NE(channel, nullptr);
  QTest::mouseClick(channel, Qt::LeftButton);
  // One step down from the first entry, under which all channels were listed above, reaches
  // channel 1.
  QTest::keyClick(channel, Qt::Key_Down);
  QTest::keyClick(channel, Qt::Key_Return);
  ASSERT_EQ(channel->currentIndex(), 1);
  EXPECT_EQ(Times(window), (QStringList{"2026-12-01T10:05:00+03:00", "2026-12-01T10:00:00+03:00"}));

  const QString csv = PathInTestFolder(QStringLiteral("записи.csv"));
  // The answer is set before the click, because the click itself opens the file dialog.
  AnswerNextGuideFileDialog(csv);
  QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("ButtonRecordsCsv")),
                    Qt::LeftButton);
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The export must hold the filtered records and no others. No filter was named in the answer,
  // and the comma form is expected.
  EXPECT_EQ(file.readAll().toStdString(), RecordsCsv(window.Shown(), ','));
  ASSERT_EQ(window.Shown().size(), 2u);
  // Newest first holds within the filter too: the "value" step of 10:05 comes before the "zero"
  // step of 10:00, so row 0 clicked below is the "value" step.
  EXPECT_EQ(window.Shown()[0].kind, "value");

  QTableWidget& table = Table(window);
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                    table.visualItemRect(table.item(0, 0)).center());
  const QString pdf = PathInTestFolder(QStringLiteral("протокол.pdf"));
  AnswerNextGuideFileDialog(pdf);
  QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("ButtonRecordsPdf")),
                    Qt::LeftButton);
  const QString text = PdfText(pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("Т-17")));
  EXPECT_TRUE(text.contains(QStringLiteral("2026-12-01T10:05:00+03:00")));
  // The certificate writes the decimal comma: 2.48 in the record is 2,48 in the text.
  EXPECT_TRUE(text.contains(QStringLiteral("2,48")));
  EXPECT_FALSE(text.contains(QStringLiteral("2026-12-01T10:00:00+03:00")))
      << "the certificate holds more than the selected record";
  EXPECT_TRUE(errors_.Messages().isEmpty()) << errors_.Messages().join('\n').toStdString();
}

// A step whose program ended after its command: its row, written ahead of
// the command, shows the reading found and that the outcome is unknown.
TEST_F(RecordsWindowTest, ARowLeftUnfinishedSaysTheOutcomeIsUnknown) {
  CalibrationRecord step = Step("2026-12-01T10:00:00+03:00", "Т-17", 1, "zero", 0.0);
  // Step always sets a reading after calibration; here it is taken out, and the cell for it must
  // be empty rather than show 0.
  step.asLeft.reset();
  step.asFound = 0.35;
  // Begin writes the row and nothing completes it. The record still has passed set to true by
  // Step, yet the result must read as unknown.
  RecordStore(RecordsPath().toStdString()).Begin(step);

  ui::RecordsWindow* records = OpenRecords();
  ASSERT_NE(records, nullptr);
  QTableWidget& table = Table(*records);
  ASSERT_EQ(table.rowCount(), 1);
  const QStringList captions = ui::RecordCaptions();
  // The caption must be one of RecordCaptions(), as indexOf gives -1 for any other and there is no
  // item in such a column.
  const auto cell = [&](const char* caption) {
    return table.item(0, static_cast<int>(captions.indexOf(QString::fromUtf8(caption))))->text();
  };
  EXPECT_EQ(cell("результат"), QStringLiteral("прервано после команды: итог неизвестен"));
  EXPECT_EQ(cell("до калибровки"), QStringLiteral("0,35"));
  EXPECT_EQ(cell("после калибровки"), QString());
}

// Four channels against today: one overdue by a month, one due in ten days,
// one calibrated yesterday, one that never passed. The records show each
// channel's due date, coloured by its state; the view of those due lists
// the three that are not current, the most overdue first, red and amber.
TEST_F(RecordsWindowTest, EachRecordShowsItsChannelsDueDateAndTheDueViewListsTheLate) {
  // All dates are counted from today, so the states hold on whatever day the test runs. With today
  // 2026-12-15 and an interval of 6 months, the last calibration of 2026-05-15 was due on
  // 2026-11-15, a month ago, and that of 2026-06-25 is due on 2026-12-25, in ten days.
  const QDate today = QDate::currentDate();
  const QDate overdueLast = today.addMonths(-7);
  const QDate soonLast = today.addMonths(-6).addDays(10);
  const QDate currentLast = today.addDays(-1);
  // The temporary string from TimeOn lives to the end of the whole expression, and Step copies the
  // text into the record before that.
  CalibrationRecord overdue = Step(TimeOn(overdueLast).c_str(), "Т-17", 1, "zero", 0.0);
  CalibrationRecord soon = Step(TimeOn(soonLast).c_str(), "Т-17", 2, "zero", 0.0);
  CalibrationRecord current = Step(TimeOn(currentLast).c_str(), "Б-3", 1, "value", 2.5);
  // The one channel with an interval of its own; the others keep the record's default, which the
  // due view below shows as 6.
  current.intervalMonths = 12;
  CalibrationRecord never = Step(TimeOn(today.addDays(-3)).c_str(), "Окс-9", 2, "zero", 0.4);
  // A step that didn't pass doesn't count as a calibration, so this channel has a record and still
  // reads as never calibrated.
  never.passed = false;
  never.reason = "показание вне допуска";
  for (const CalibrationRecord& r : {overdue, soon, current, never}) AddRecord(r);
  // The expected dates come from NextDue and not from QDate, so that both sides treat the ends of
  // short months alike.
  const QString overdueDue = Text(NextDue(Ymd(overdueLast), 6));
  const QString soonDue = Text(NextDue(Ymd(soonLast), 6));
  const QString currentDue = Text(NextDue(Ymd(currentLast), 12));

  ui::RecordsWindow* records = OpenRecords();
  ASSERT_NE(records, nullptr);
  ui::RecordsWindow& window = *records;
  QTableWidget& table = Table(window);
  // The order is by the time of the record and not by its state: yesterday, three days ago, then
  // the two of about six and seven months ago.
  EXPECT_EQ(Rows(table, {"тег", "канал", "Срок"}),
            (QStringList{"Б-3|1|" + currentDue, "Окс-9|2|не калибровался", "Т-17|2|" + soonDue,
                         "Т-17|1|" + overdueDue}));
  const int due = Column(table, QStringLiteral("Срок"));
  // A brush that was never set still reports black as its colour, so the style is checked first
  // and an invalid QColor returned for a cell with no mark.
  const auto background = [](const QTableWidgetItem* item) {
    return item->background().style() == Qt::NoBrush ? QColor() : item->background().color();
  };
  EXPECT_EQ(background(table.item(0, due)), QColor());
  EXPECT_EQ(background(table.item(1, due)), ui::RecordsWindow::OverdueColour());
  EXPECT_EQ(background(table.item(2, due)), ui::RecordsWindow::DueSoonColour());
  EXPECT_EQ(background(table.item(3, due)), ui::RecordsWindow::OverdueColour());
  // Shown beside the result, though last among the columns.
  EXPECT_EQ(table.horizontalHeader()->visualIndex(due),
            table.horizontalHeader()->visualIndex(Column(table, QStringLiteral("результат"))) + 1);

  ClickTab(window, 1);
  QTableWidget& dueTable = DueTable(window);
  ASSERT_TRUE(dueTable.isVisible());
  EXPECT_FALSE(table.isVisible());
  // The channel never calibrated stands first, with its last date, due date and days left empty.
  // Б-3, calibrated yesterday, is current for its calibration and isn't listed.
  EXPECT_EQ(Rows(dueTable, {"состояние", "метка", "канал", "последняя калибровка", "интервал, мес",
                            "Срок", "дней"}),
            (QStringList{
                "не калибровался|Окс-9|2||6||",
                "просрочена|Т-17|1|" + overdueLast.toString(Qt::ISODate) + "|6|" + overdueDue +
                    "|" + QString::number(DaysUntil(NextDue(Ymd(overdueLast), 6), Ymd(today))),
                "скоро|Т-17|2|" + soonLast.toString(Qt::ISODate) + "|6|" + soonDue + "|" +
                    QString::number(DaysUntil(NextDue(Ymd(soonLast), 6), Ymd(today))),
            }));
  const QColor colours[] = {ui::RecordsWindow::OverdueColour(), ui::RecordsWindow::OverdueColour(),
                            ui::RecordsWindow::DueSoonColour()};
  // The columns from the bump test's on are coloured by the bump state, so only those to the left
  // of it are checked against the calibration's colours.
  const int calibrationColumns = Column(dueTable, QStringLiteral("бамп-тест"));
  for (int row = 0; row < dueTable.rowCount(); ++row) {
    for (int column = 0; column < calibrationColumns; ++column) {
      EXPECT_EQ(background(dueTable.item(row, column)), colours[row]) << row << " " << column;
    }
  }
  // Red and amber, told apart at a glance.
  EXPECT_LT(ui::RecordsWindow::OverdueColour().hue(), 15);
  // Hues are in degrees on the colour circle, 0 being red and 60 yellow; amber has to lie between
  // the two.
  EXPECT_GE(ui::RecordsWindow::DueSoonColour().hue(), 30);
  EXPECT_LE(ui::RecordsWindow::DueSoonColour().hue(), 50);

  // The view follows the filter too.
  TypeTag(window, QStringLiteral("т-17"));
  // The small "т" typed finds the capital "Т", and the order of the view stays: the overdue
  // channel 1 before channel 2, due soon.
  EXPECT_EQ(Rows(dueTable, {"метка", "канал"}), (QStringList{"Т-17|1", "Т-17|2"}));
}

TEST_F(RecordsWindowTest, TheTagFilterTakesAPartInAnyCaseCyrillicToo) {
  for (const char* tag : {"КС-12", "кс-7", "Т-17", "TK-1", "Ёж-5"}) {
    AddRecord(Step("2026-12-01T10:00:00+03:00", tag, 1, "zero", 0.0));
  }
  ui::RecordsWindow* records = OpenRecords();
  ASSERT_NE(records, nullptr);
  ui::RecordsWindow& window = *records;
  // Reads the window afresh at each call. All the records have the same time, so the tags are
  // sorted here and in the expected lists, and the check doesn't depend on the order among equals.
  const auto tags = [&] {
    QStringList shown;
    for (const CalibrationRecord& r : window.Shown()) shown << QString::fromStdString(r.tag);
    shown.sort();
    return shown;
  };
  struct Case {
    QString typed;
    QStringList shown;
  };
  // The text may match anywhere in the tag: "-1" finds TK-1, КС-12 and Т-17 but neither кс-7 nor
  // Ёж-5. Spaces around the text are dropped, no match gives an empty list, and an empty field
  // shows every record.
  const Case cases[] = {
      {QStringLiteral("кс"), {"КС-12", "кс-7"}},  // the Latin "TK" is other letters
      {QStringLiteral("КС"), {"КС-12", "кс-7"}},
      {QStringLiteral("с-1"), {"КС-12"}},
      {QStringLiteral("tk"), {"TK-1"}},
      {QStringLiteral("ёж"), {"Ёж-5"}},
      {QStringLiteral("-1"), {"TK-1", "КС-12", "Т-17"}},
      {QStringLiteral("  Т-17 "), {"Т-17"}},
      {QStringLiteral("нет"), {}},
      {QString(), {"TK-1", "КС-12", "Т-17", "Ёж-5", "кс-7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    TypeTag(window, c.typed);
    QStringList expected = c.shown;
    expected.sort();
    EXPECT_EQ(tags(), expected);
    // Shown() and the table are checked separately, since the window could filter one without the
    // other.
    EXPECT_EQ(Table(window).rowCount(), expected.size());
  }
}

// Another program's store on the same file adds a record while the window
// is shown: it appears by itself, the rows selected staying selected.
TEST_F(RecordsWindowTest, ARecordAddedByAnotherProgramAppearsWithTheSelectionKept) {
  AddRecord(Step("2026-12-01T10:00:00+03:00", "Т-17", 1, "zero", 0.0));
  AddRecord(Step("2026-12-01T10:05:00+03:00", "Т-17", 1, "value", 2.48));
  AddRecord(Step("2026-12-02T11:00:00+03:00", "Б-3", 2, "zero", 0.01));
  ui::RecordsWindow* records = OpenRecords();
  ASSERT_NE(records, nullptr);
  ui::RecordsWindow& window = *records;
  QTableWidget& table = Table(window);
  ASSERT_EQ(table.rowCount(), 3);
  // The rows picked have an unpicked one between them, so a selection that became a block or moved
  // by a row would show in the check below.
  ClickRow(table, 0);
  ClickRow(table, 2, Qt::ControlModifier);
  const auto selectedTimes = [&] {
    QStringList times;
    for (const CalibrationRecord& r : window.SelectedRecords()) {
      times << QString::fromStdString(r.time);
    }
    return times;
  };
  ASSERT_EQ(selectedTimes(),
            (QStringList{"2026-12-02T11:00:00+03:00", "2026-12-01T10:00:00+03:00"}));

  {
    // The block closes this store before the wait begins, so the window has to find the new row in
    // the file by itself.
    RecordStore other(RecordsPath().toStdString());
    other.Add(Step("2026-12-03T12:00:00+03:00", "Т-17", 2, "zero", 0.02));
  }
  // The macro runs the event loop while it waits, which lets the window refresh, and returns as
  // soon as the fourth row is there; 20 s is only the limit.
  QTRY_COMPARE_WITH_TIMEOUT(table.rowCount(), 4, 20000);
  EXPECT_EQ(Times(window), (QStringList{"2026-12-03T12:00:00+03:00", "2026-12-02T11:00:00+03:00",
                                        "2026-12-01T10:05:00+03:00", "2026-12-01T10:00:00+03:00"}));
  // The selection follows the records, not the row numbers: the new record goes on top, and the
  // selected rows 0 and 2 are now rows 1 and 3.
  EXPECT_EQ(selectedTimes(),
            (QStringList{"2026-12-02T11:00:00+03:00", "2026-12-01T10:00:00+03:00"}));
  EXPECT_TRUE(errors_.Messages().isEmpty()) << errors_.Messages().join('\n').toStdString();
}

// The spreadsheet form of a Russian locale: the byte order mark, ';' between
// the fields, the decimal comma bare.
TEST_F(RecordsWindowTest, TheExportOffersTheSpreadsheetForm) {
  CalibrationRecord span = Step("2026-12-01T10:05:00+03:00", "Т-17", 1, "value", 2.48);
  // The comma inside the name shows that this form, parted by ';', leaves such a field without
  // quotes.
  span.technician = "Иванов, И.";
  AddRecord(span);
  ui::RecordsWindow* records = OpenRecords();
  ASSERT_NE(records, nullptr);
  const QString csv = PathInTestFolder(QStringLiteral("записи-таблица.csv"));
  // The second argument picks the file type in the dialog, and the export takes its form from that
  // choice; the file name ends in .csv in either case.
  AnswerNextGuideFileDialog(csv, ui::kSpreadsheetCsvFilter);
  QTest::mouseClick(records->findChild<QPushButton*>(QStringLiteral("ButtonRecordsCsv")),
                    Qt::LeftButton);
  // The comma form is offered first and the spreadsheet's second.
  EXPECT_EQ(GuideDialogFilters().back(),
            ui::kRfc4180CsvFilter + QStringLiteral(";;") + ui::kSpreadsheetCsvFilter);
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::string bytes = file.readAll().toStdString();
  // Stops the test on a file too short, since substr(3) below throws when the text has fewer than
  // three bytes.
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  // The size counts UTF-8 bytes and not letters: two for each Cyrillic letter and one for each
  // ';', 29 in all.
  EXPECT_EQ(bytes.substr(3, std::string("номер;время;тег;").size()), "номер;время;тег;");
  EXPECT_NE(bytes.find(";2,5;"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find(";2,48;"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find(";Иванов, И.;"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  const auto lines = ParseCsv(bytes, ';');
  // The header and one record; the line end that closes the file doesn't count as a further, empty
  // line.
  ASSERT_EQ(lines.size(), 2u);
  // The second field of the record, under "время" in the header checked above.
  EXPECT_EQ(lines[1][1], "2026-12-01T10:05:00+03:00");
  EXPECT_TRUE(errors_.Messages().isEmpty()) << errors_.Messages().join('\n').toStdString();
}

// An invalid QColor stands for a cell with no mark, so tests can write QColor() for a row that
// must stay plain.
QColor Background(const QTableWidgetItem* item) {
  return item->background().style() == Qt::NoBrush ? QColor() : item->background().color();
}

TEST_F(RecordsWindowTest, TheBumpTabListsTheTestsFailedOnesMarked) {
  AddBump("2026-12-01T10:00:00+03:00", "Т-17", 1, kBumpPassedKey);
  AddBump("2026-12-02T10:00:00+03:00", "Т-17", 2, kBumpFailedKey);
  AddBump("2026-12-03T10:00:00+03:00", "Б-3", 1, kBumpPassedKey);
  ui::RecordsWindow* records = OpenRecords();
  ASSERT_NE(records, nullptr);
  ui::RecordsWindow& window = *records;
  ClickTab(window, 2);
  QTableWidget& bumps = BumpTable(window);
  ASSERT_TRUE(bumps.isVisible());
  EXPECT_FALSE(Table(window).isVisible());
  const QStringList captions = {"время", "метка", "канал", "устройство", "результат", "причина"};
  // The passed tests have an empty reason, so their joined rows end in '|'.
  EXPECT_EQ(Rows(bumps, captions),
            (QStringList{"2026-12-03T10:00:00+03:00|Б-3|1|CH4|годен|",
                         "2026-12-02T10:00:00+03:00|Т-17|2|Окс|не годен|пик ниже 80 % газа",
                         "2026-12-01T10:00:00+03:00|Т-17|1|CH4|годен|"}));
  for (const QString& caption : QStringList{"пик", "t90, с"}) {
    EXPECT_FALSE(bumps.item(0, Column(bumps, caption))->text().isEmpty()) << caption.toStdString();
  }
  EXPECT_TRUE(bumps.item(0, Column(bumps, QStringLiteral("t50, с")))->text().isEmpty());
  // The mark covers the whole row of the failed test, which is row 1, and no cell of the passed
  // ones.
  const QColor marks[] = {QColor(), ui::RecordsWindow::OverdueColour(), QColor()};
  for (int row = 0; row < bumps.rowCount(); ++row) {
    for (int column = 0; column < bumps.columnCount(); ++column) {
      EXPECT_EQ(Background(bumps.item(row, column)), marks[row]) << row << " " << column;
    }
  }

  // The filters of the window, the tag typed and the channel chosen.
  TypeTag(window, QStringLiteral("т-17"));
  EXPECT_EQ(Rows(bumps, {"метка", "канал"}), (QStringList{"Т-17|2", "Т-17|1"}));
  auto* channel = window.findChild<QComboBox*>(QStringLiteral("ComboBoxRecordsChannel"));
  QTest::mouseClick(channel, Qt::LeftButton);
  QTest::keyClick(channel, Qt::Key_Down);
  QTest::keyClick(channel, Qt::Key_Return);
  ASSERT_EQ(channel->currentIndex(), 1);
  // Both filters hold at once: the tag leaves two tests, and channel 1 only the older of them.
  EXPECT_EQ(Rows(bumps, {"метка", "канал"}), (QStringList{"Т-17|1"}));
  ASSERT_EQ(window.ShownBumps().size(), 1u);
  EXPECT_EQ(window.ShownBumps().front().time, "2026-12-01T10:00:00+03:00");

  // A test zorit adds while the window is shown appears by itself, above
  // the one selected, which stays selected.
  ClickRow(bumps, 0);
  AddBump("2026-12-04T10:00:00+03:00", "Т-17", 1, kBumpPassedKey);
  // The new test has the tag and channel still being filtered for, so the count goes from 1 to 2;
  // one of another channel would never end this wait.
  QTRY_COMPARE_WITH_TIMEOUT(bumps.rowCount(), 2, 20000);
  EXPECT_EQ(Rows(bumps, {"время"}),
            (QStringList{"2026-12-04T10:00:00+03:00", "2026-12-01T10:00:00+03:00"}));
  ASSERT_EQ(window.SelectedBumps().size(), 1u);
  EXPECT_EQ(window.SelectedBumps().front().time, "2026-12-01T10:00:00+03:00");
  EXPECT_TRUE(errors_.Messages().isEmpty()) << errors_.Messages().join('\n').toStdString();
}

// Each channel's bump state beside its calibration's, in the colours of
// the calibration's: a channel late for its bump test alone is listed too.
TEST_F(RecordsWindowTest, TheDueViewShowsTheBumpStateInItsOwnColour) {
  // Counted with the interval of 30 days: the test 40 days ago was due 10 days ago, the one 25
  // days ago is due in 5 days, and the one of yesterday in 29.
  const QDate today = QDate::currentDate();
  const QDate calibrated = today.addDays(-1);
  const QDate overdueBump = today.addDays(-40);
  const QDate soonBump = today.addDays(-25);
  AddRecord(Step(TimeOn(calibrated).c_str(), "Т-17", 1, "zero", 0.0));
  AddRecord(Step(TimeOn(calibrated).c_str(), "Т-17", 2, "zero", 0.0));
  AddRecord(Step(TimeOn(calibrated).c_str(), "Б-3", 1, "zero", 0.0));
  // The only channel late for its calibration, and the only one with no bump test at all.
  AddRecord(Step(TimeOn(today.addMonths(-7)).c_str(), "Окс-9", 1, "zero", 0.0));
  AddBump(TimeOn(overdueBump), "Т-17", 1, kBumpPassedKey);
  AddBump(TimeOn(soonBump), "Т-17", 2, kBumpPassedKey);
  // A monthly bump test passed yesterday is in time, not due soon: a bump
  // is due soon within a week of its date.
  AddBump(TimeOn(calibrated), "Б-3", 1, kBumpPassedKey);
  ui::RecordsWindow* records = OpenRecords();
  ASSERT_NE(records, nullptr);
  ui::RecordsWindow& window = *records;
  ClickTab(window, 1);
  QTableWidget& due = DueTable(window);
  ASSERT_TRUE(due.isVisible());
  // The most overdue calibration first; Б-3 is in time for both.
  EXPECT_EQ(Rows(due, {"состояние", "метка", "канал", "бамп-тест", "срок бамп-теста"}),
            (QStringList{"просрочена|Окс-9|1|не проводился|",
                         "в срок|Т-17|1|просрочен|" + Text(NextBumpDue(Ymd(overdueBump), 30)),
                         "в срок|Т-17|2|скоро|" + Text(NextBumpDue(Ymd(soonBump), 30))}));
  struct Expected {
    QColor calibration;
    QColor bump;
  };
  // A channel that never had a bump test is told so in words but gets no colour, unlike one never
  // calibrated, which is marked red.
  const Expected colours[] = {
      {ui::RecordsWindow::OverdueColour(), QColor()},
      {QColor(), ui::RecordsWindow::OverdueColour()},
      {QColor(), ui::RecordsWindow::DueSoonColour()},
  };
  // Splits each row in two: the cells before this column take the calibration's colour, this one
  // and those after it the bump test's.
  const int bumpColumn = Column(due, QStringLiteral("бамп-тест"));
  for (int row = 0; row < due.rowCount(); ++row) {
    for (int column = 0; column < due.columnCount(); ++column) {
      const QColor& expected = column < bumpColumn ? colours[row].calibration : colours[row].bump;
      EXPECT_EQ(Background(due.item(row, column)), expected) << row << " " << column;
    }
  }
}

// A bump test as zorit bump --record keeps it, its reading that of a
// sensor with a lag of 8 s, the gas off at 40 s: a curve across the picture.
BumpRecord FullBump(const char* time, const char* tag, const char* result) {
  BumpRecord r = SampleBump(time, tag, 1, result == std::string(kBumpPassedKey));
  // SampleBump is told only whether the test passed, so the exact result is put in afterwards; an
  // interrupted one would otherwise look failed.
  r.result = result;
  r.curve.clear();
  for (int s = 0; s <= 70; ++s) {
    // Counting stops at 40 s, so the rise keeps the value reached when the gas goes off, 1 -
    // exp(-5) or about 0.993, and the fall is taken from there. The reading is about 2.46 at 40 s
    // and about 0.92 at 48 s, one lag later.
    const double on = 1.0 - std::exp(-std::min(s, 40) / 8.0);
    const double left = s <= 40 ? 1.0 : std::exp(-(s - 40) / 8.0);
    r.curve.push_back({s * 1000, 0.02 + 2.46 * on * left});
  }
  // The same 40 s as in the loop above, in milliseconds; the two have to be changed together.
  r.removedAtMs = 40000;
  return r;
}

// The button of the certificates saves, on the bump tests' tab, the
// protocol of the tests selected there: its number from the store, every
// figure, and the curve drawn in the curve's colour; each protocol takes a
// number of its own.
TEST_F(RecordsWindowTest, TheBumpTabSavesTheSelectedTestsProtocolWithItsCurve) {
  KeepBump(FullBump("2026-12-01T10:00:00+03:00", "Т-17", kBumpPassedKey));
  KeepBump(FullBump("2026-12-02T10:00:00+03:00", "Б-3", kBumpFailedKey));
  ui::RecordsWindow* records = OpenRecords();
  ASSERT_NE(records, nullptr);
  ui::RecordsWindow& window = *records;
  ClickTab(window, 2);
  QTableWidget& bumps = BumpTable(window);
  // Newest first puts the passed Т-17 in row 1, the row selected for the first protocol.
  EXPECT_EQ(Rows(bumps, {"метка", "газ"}), (QStringList{"Б-3|2,50 % НКПР", "Т-17|2,50 % НКПР"}));
  ClickRow(bumps, 1);
  const QString pdf = PathInTestFolder(QStringLiteral("бамп-тест.pdf"));
  AnswerNextGuideFileDialog(pdf);
  QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("ButtonRecordsPdf")),
                    Qt::LeftButton);
  ASSERT_TRUE(errors_.Messages().isEmpty()) << errors_.Messages().join('\n').toStdString();
  // The text and each field are stripped of spaces alike, so the spacing of the text taken from
  // the PDF doesn't decide the match.
  const QString text = WithoutSpaces(PdfText(pdf));
  // FullBump changes only the result, the curve and the time of the gas going off, so the other
  // figures here are those SampleBump fills in. The next test's date is 14 days after that of the
  // test, 2026-12-01.
  for (const QString& field : {QStringLiteral("Протокол бамп-теста № 1"),
                               QStringLiteral("Итог: годен"),
                               QStringLiteral("Т-17"),
                               QStringLiteral("CH4"),
                               QStringLiteral("Иванов И. И."),
                               QStringLiteral("2,50 % НКПР"),
                               QStringLiteral("L-0917"),
                               QStringLiteral("2027-06-30"),
                               QStringLiteral("80 %"),
                               QStringLiteral("30,0 с"),
                               QStringLiteral("60,0 с"),
                               QStringLiteral("0,02 ± 0,10"),
                               QStringLiteral("2,48"),
                               QStringLiteral("5,6 с"),
                               QStringLiteral("18,7 с"),
                               QStringLiteral("3,0 с"),
                               QStringLiteral("21,0 с"),
                               QStringLiteral("Следующий бамп-тест 2026-12-15"),
                               QStringLiteral("Подпись"),
                               QStringLiteral("zorit-panel ") + QStringLiteral(ZORIT_VERSION)}) {
    EXPECT_TRUE(text.contains(WithoutSpaces(field))) << field.toStdString();
  }
  EXPECT_FALSE(text.contains(WithoutSpaces(QStringLiteral("Б-3"))))
      << "the protocol holds more than the selected test";
  const std::vector<QImage> curves = PdfImages(pdf);
  ASSERT_EQ(curves.size(), 1u);
  // One image alone could be an empty picture, so the pixels in the curve's own colour are counted
  // too.
  EXPECT_GT(PixelsOfColour(curves[0], ui::BumpCurveColour()), 1000) << "the curve is drawn";

  // Control adds the row to the one still selected from the first protocol, so both tests go into
  // one document.
  ClickRow(bumps, 0, Qt::ControlModifier);
  ASSERT_EQ(window.SelectedBumps().size(), 2u);
  const QString both = PathInTestFolder(QStringLiteral("бамп-тесты.pdf"));
  AnswerNextGuideFileDialog(both);
  QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("ButtonRecordsPdf")),
                    Qt::LeftButton);
  const QString bothText = WithoutSpaces(PdfText(both));
  // The document takes one number for both tests and lists them oldest first, the reverse of the
  // table. One failed test makes the outcome of the whole "не годен".
  for (const QString& field :
       {QStringLiteral("Протокол бамп-теста № 2"), QStringLiteral("Итог: не годен"),
        QStringLiteral("Бамп-тест 1: Т-17, канал 1 — годен"),
        QStringLiteral("Бамп-тест 2: Б-3, канал 1 — не годен"),
        QStringLiteral("показание не дошло до 80 % газа")}) {
    EXPECT_TRUE(bothText.contains(WithoutSpaces(field))) << field.toStdString();
  }
  EXPECT_EQ(PdfImages(both).size(), 2u) << "a curve for each test";
  EXPECT_TRUE(errors_.Messages().isEmpty()) << errors_.Messages().join('\n').toStdString();
}

// A row whose program ended during the exposure attests nothing: its
// protocol is refused, no file is written and no number is spent; a test
// ended as interrupted gets one that says so.
TEST_F(RecordsWindowTest, ARowLeftUnfinishedGetsNoBumpProtocol) {
  // The false leaves this row begun but not completed; its result is the passed key, yet the table
  // must show it as interrupted.
  KeepBump(FullBump("2026-12-01T10:00:00+03:00", "Т-17", kBumpPassedKey), false);
  BumpRecord interrupted = FullBump("2026-12-02T10:00:00+03:00", "Т-17", kBumpInterruptedKey);
  interrupted.reason = "прервано: линия оборвана";
  KeepBump(interrupted);
  ui::RecordsWindow* records = OpenRecords();
  ASSERT_NE(records, nullptr);
  ui::RecordsWindow& window = *records;
  ClickTab(window, 2);
  QTableWidget& bumps = BumpTable(window);
  // The two rows read alike in the table, though only the newer one was completed; what tells them
  // apart is whether a protocol is given.
  EXPECT_EQ(
      Rows(bumps, {"время", "результат"}),
      (QStringList{"2026-12-02T10:00:00+03:00|прервано", "2026-12-01T10:00:00+03:00|прервано"}));
  auto* save = window.findChild<QPushButton*>(QStringLiteral("ButtonRecordsPdf"));
  ClickRow(bumps, 1);
  const QString refused = PathInTestFolder(QStringLiteral("не-сохранён.pdf"));
  // The dialog is answered here too, so that the missing file comes from the refusal and not from
  // a cancelled dialog.
  AnswerNextGuideFileDialog(refused);
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_EQ(errors_.Messages().size(), 1);
  EXPECT_TRUE(errors_.Messages()[0].contains(QStringLiteral("unfinished")))
      << errors_.Messages()[0].toStdString();
  EXPECT_FALSE(QFile::exists(refused));

  // The expected message is cleared, so that the check for none after the next save speaks of that
  // save alone.
  errors_.Clear();
  ClickRow(bumps, 0);
  const QString pdf = PathInTestFolder(QStringLiteral("бамп-тест.pdf"));
  AnswerNextGuideFileDialog(pdf);
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_TRUE(errors_.Messages().isEmpty()) << errors_.Messages().join('\n').toStdString();
  const QString text = WithoutSpaces(PdfText(pdf));
  // Number 1 here shows that the refused attempt used up none.
  for (const QString& field :
       {QStringLiteral("Протокол бамп-теста № 1"), QStringLiteral("Итог: прервано"),
        QStringLiteral("прервано: линия оборвана")}) {
    EXPECT_TRUE(text.contains(WithoutSpaces(field))) << field.toStdString();
  }
}

}  // namespace
}  // namespace zorit::test
