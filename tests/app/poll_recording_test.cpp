// Recording polls to CSV against the simulated device: the file read back
// holds one line per channel per poll while recording, with the values the
// tables showed, and nothing after the recording was stopped.

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <ostream>
#include <string>
#include <vector>

#include "device/measurement_csv.h"
#include "tests/app/extras_fixture.h"

namespace zorit::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

const QString kPollButton = QStringLiteral("ButtonGetMeas");
const QString kMeas1 = QStringLiteral("ValueListEditorMeas");
const QString kMeas2 = QStringLiteral("ValueListEditorMeas2");

// Fields of a CSV line: four leading ones, then the measured values from index 4 on. The header is
// expected to have ten value columns, 14 fields in all.
constexpr std::size_t kTimeField = 0;
constexpr std::size_t kChannelField = 1;
constexpr std::size_t kDeviceField = 2;
constexpr std::size_t kStateField = 3;
constexpr std::size_t kFirstValueField = 4;

// Poll returns the texts both tables show after a poll, and ExpectLine compares them with a line
// from ReadBack. The expected values thus come from the window itself, not from numbers fixed in
// the tests.
class PollRecordingTest : public ExtrasTest {
 protected:
  // Opens the file afresh on each call, so it can also be used while a recording is still running.
  Rows ReadBack(const QString& path) const {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray text = file.readAll();
    // The view points into the byte array, which has to live until parsing is done. The returned
    // rows own their strings.
    return ParseCsv(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  }

  // Doubles as the recording indicator: it holds the file's path during a recording and is empty
  // otherwise.
  QString ConnectionTip() const { return Find<QLabel>(QStringLiteral("LabelConnStat"))->toolTip(); }

  // What one poll put in the tables, as the file should hold it.
  struct Shown {
    QStringList channel1;
    QStringList channel2;
  };
  // The grids are read straight after the click, so the poll must be finished by the time Click
  // returns.
  Shown Poll() {
    Click(kPollButton);
    return {GridValues(kMeas1), GridValues(kMeas2)};
  }

  // An empty values list stands for a failed exchange, whose value fields must all be blank.
  // Otherwise the number of values has to match as well as their texts.
  static void ExpectLine(const std::vector<std::string>& line, int channel, const char* device,
                         const char* state, const QStringList& values) {
    // Keeps the fixed indices below in range. A failure ends only this helper, not the test that
    // called it.
    ASSERT_GE(line.size(), kFirstValueField);
    EXPECT_EQ(line[kChannelField], std::to_string(channel));
    EXPECT_EQ(line[kDeviceField], device);
    EXPECT_EQ(line[kStateField], state);
    QStringList recorded;
    for (std::size_t field = kFirstValueField; field < line.size(); ++field) {
      recorded << QString::fromStdString(line[field]);
    }
    if (values.isEmpty()) {
      for (const QString& value : recorded) {
        EXPECT_TRUE(value.isEmpty()) << "a failed poll repeats no old values";
      }
    } else {
      EXPECT_EQ(recorded, values);
    }
  }
};

TEST_F(PollRecordingTest, RecordsEachPollAsShownUntilStopped) {
  Click(QStringLiteral("ButtonRead"));  // channel 1's device name
  Click(kPollButton);                   // before the recording: not recorded
  const QString path = PathInTestFolder(QStringLiteral("запись.csv"));
  AnswerNextFileDialog(path);
  ChooseFromContextMenu(kMeas2, QStringLiteral("ActionStartRecording"));
  ASSERT_TRUE(Extras().Recording());
  EXPECT_TRUE(ConnectionTip().contains(path)) << ConnectionTip().toStdString();
  EXPECT_FALSE(Action(QStringLiteral("ActionStartRecording"))->isVisible());

  const Shown first = Poll();
  // Flushed with the poll: the file already holds it while recording goes on.
  EXPECT_EQ(ReadBack(path).size(), 3U);
  // Makes the second poll half succeed: channel 1 still answers and channel 2 does not, as the OK
  // and Error lines checked below show.
  slave_->SetFault(sim::Fault::Silent, 2);
  const Shown second = Poll();
  slave_->SetFault(sim::Fault::None);

  // Started from channel 2's table and stopped from channel 1's: both menus control the same
  // recording.
  ChooseFromContextMenu(kMeas1, QStringLiteral("ActionStopRecording"));
  EXPECT_FALSE(Extras().Recording());
  EXPECT_TRUE(ConnectionTip().isEmpty());
  EXPECT_TRUE(Action(QStringLiteral("ActionStartRecording"))->isVisible());
  EXPECT_FALSE(Action(QStringLiteral("ActionStopRecording"))->isVisible());
  // Polled after the stop. Had it been recorded, the file would hold 7 lines instead of 5.
  Poll();

  const Rows rows = ReadBack(path);
  ASSERT_EQ(rows.size(), 5U) << "the header and two lines for each of the two polls recorded";
  const std::string headerText = MeasurementCsvHeader();
  EXPECT_EQ(rows[0], ParseCsv(headerText).front());
  ASSERT_EQ(rows[0].size(), kFirstValueField + 10);
  ExpectLine(rows[1], 1, "CH4", "OK", first.channel1);
  // The device field is blank because only channel 1's parameters were read, so no name is known
  // for channel 2.
  ExpectLine(rows[2], 2, "", "OK", first.channel2);
  ExpectLine(rows[3], 1, "CH4", "OK", second.channel1);
  ExpectLine(rows[4], 2, "", "Error", {});

  // ISO 8601 times, in the order of the exchanges.
  std::vector<QDateTime> times;
  // Starts at 1 to skip the header, which has no time.
  for (std::size_t line = 1; line < rows.size(); ++line) {
    times.push_back(
        QDateTime::fromString(QString::fromStdString(rows[line][kTimeField]), Qt::ISODateWithMs));
    EXPECT_TRUE(times.back().isValid()) << rows[line][kTimeField];
  }
  // The comparison is strict, so two lines with equal times would fail too.
  for (std::size_t index = 1; index < times.size(); ++index) {
    EXPECT_LT(times[index - 1], times[index]);
  }
  EXPECT_TRUE(errors_.Messages().isEmpty());
}

TEST_F(PollRecordingTest, CancelledDialogStartsNothingAndAFileThatCannotBeWrittenIsReported) {
  // No answer was queued, so the dialog counts as cancelled, which must not be reported as an
  // error.
  ChooseFromContextMenu(kMeas1, QStringLiteral("ActionStartRecording"));
  EXPECT_FALSE(Extras().Recording());
  EXPECT_TRUE(errors_.Messages().isEmpty());

  // The folder in this path does not exist, so the file cannot be created whatever the user's
  // permissions are.
  const QString unwritable = PathInTestFolder(QStringLiteral("нет-такой-папки/запись.csv"));
  AnswerNextFileDialog(unwritable);
  ChooseFromContextMenu(kMeas1, QStringLiteral("ActionStartRecording"));
  EXPECT_FALSE(Extras().Recording());
  ASSERT_EQ(errors_.Messages().size(), 1);
  EXPECT_TRUE(errors_.Messages().front().contains(unwritable));
  EXPECT_TRUE(errors_.Messages().front().contains(QStringLiteral("не найдена")))
      << errors_.Messages().front().toStdString();
  EXPECT_TRUE(ConnectionTip().isEmpty());
  // A start that failed must not get in the way of ordinary polling.
  Poll();
  EXPECT_EQ(LabelText(QStringLiteral("LabelModbusStat")), QStringLiteral("OK"));
}

// Both recordings use the same path. The first leaves 5 lines and the second writes 3, so a count
// of 3 shows that the old content was replaced, not appended to.
TEST_F(PollRecordingTest, StartingAgainBeginsANewFile) {
  const QString path = PathInTestFolder(QStringLiteral("запись.csv"));
  AnswerNextFileDialog(path);
  ChooseFromContextMenu(kMeas1, QStringLiteral("ActionStartRecording"));
  Poll();
  Poll();
  ChooseFromContextMenu(kMeas1, QStringLiteral("ActionStopRecording"));
  AnswerNextFileDialog(path);
  ChooseFromContextMenu(kMeas1, QStringLiteral("ActionStartRecording"));
  const Shown shown = Poll();
  ChooseFromContextMenu(kMeas1, QStringLiteral("ActionStopRecording"));
  const Rows rows = ReadBack(path);
  ASSERT_EQ(rows.size(), 3U);
  // The name is blank because this test never reads the parameters.
  ExpectLine(rows[1], 1, "", "OK", shown.channel1);
}

// The file dialog offers both forms; the one chosen is the one written, and a
// spreadsheet's reader takes it back field by field.
struct RecordingForm {
  const char* name;
  QString filter;
  // Sets the decimal separator, on which the field separator of the spreadsheet form depends.
  QLocale locale;
  bool byteOrderMark;
  char separator;

  friend void PrintTo(const RecordingForm& c, std::ostream* os) { *os << c.name; }
};

class RecordingFormTest : public PollRecordingTest,
                          public ::testing::WithParamInterface<RecordingForm> {};

TEST_P(RecordingFormTest, WritesTheFormChosenInTheFileDialog) {
  const RecordingForm& form = GetParam();
  // Set before anything is read or recorded, so the tables and the file are produced under the
  // same locale.
  UseLocale(form.locale);
  Click(QStringLiteral("ButtonRead"));
  const QString path = PathInTestFolder(QStringLiteral("запись.csv"));
  AnswerNextFileDialog(path, form.filter);
  ChooseFromContextMenu(kMeas1, QStringLiteral("ActionStartRecording"));
  ASSERT_FALSE(DialogFilters().isEmpty());
  // Qt separates the filters of a file dialog with two semicolons. back() is the dialog just
  // answered.
  EXPECT_EQ(DialogFilters().back(), ui::ExtraWindows::kRfc4180Filter + QStringLiteral(";;") +
                                        ui::ExtraWindows::kSpreadsheetFilter);
  const Shown shown = Poll();
  ChooseFromContextMenu(kMeas1, QStringLiteral("ActionStopRecording"));

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // These three bytes are the UTF-8 byte order mark. They stay in the text parsed below, yet the
  // first header field must still come back without them.
  EXPECT_EQ(bytes.startsWith("\xEF\xBB\xBF"), form.byteOrderMark);
  const Rows rows = ParseCsv(
      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), form.separator);
  ASSERT_EQ(rows.size(), 3U);
  // The expected header is parsed with the default separator, so fields are compared, not raw
  // text, and one check serves both separators.
  EXPECT_EQ(rows[0], ParseCsv(MeasurementCsvHeader()).front());
  // In the comma-separated form under the Russian locale, a value with a decimal comma must have
  // been quoted to come back as one field.
  ExpectLine(rows[1], 1, "CH4", "OK", shown.channel1);
  ExpectLine(rows[2], 2, "", "OK", shown.channel2);
}

// The spreadsheet form appears twice because its separator follows the locale: a semicolon where
// the comma is the decimal separator, a comma where the point is.
INSTANTIATE_TEST_SUITE_P(
    Forms, RecordingFormTest,
    ::testing::Values(RecordingForm{"Rfc4180", ui::ExtraWindows::kRfc4180Filter,
                                    QLocale(QLocale::Russian), false, ','},
                      RecordingForm{"SpreadsheetWhereTheDecimalSeparatorIsAComma",
                                    ui::ExtraWindows::kSpreadsheetFilter, QLocale(QLocale::Russian),
                                    true, ';'},
                      RecordingForm{"SpreadsheetWhereTheDecimalSeparatorIsAPoint",
                                    ui::ExtraWindows::kSpreadsheetFilter, QLocale::c(), true, ','}),
    [](const ::testing::TestParamInfo<RecordingForm>& info) {
      // The case names become part of the test names, so they must be unique and hold only
      // letters, digits and underscores.
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace zorit::test
