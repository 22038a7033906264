// The recording's CSV: quoting, the header and poll lines read back field by
// field, and the local time with its offset.

#include "device/measurement_csv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "device/block_fields.h"

namespace zorit {
namespace {

using namespace std::chrono;
using Records = std::vector<std::vector<std::string>>;

// Checks the CSV writer against exact texts and against ParseCsv, which must give back the fields
// that went in. Fields are tested first, then local times, header and poll lines, the spreadsheet
// form, and the parser by itself. Time texts depend on the process's TZ variable, so tests that
// compare them hold a LocalZone, which restores the old zone when its scope ends.
struct FieldCase {
  const char* name;
  std::string text;
  std::string field;

  // The case's name, not its bytes, in test names and messages.
  friend void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }
};

class CsvFieldTable : public testing::TestWithParam<FieldCase> {};

TEST_P(CsvFieldTable, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(CsvField(GetParam().text), GetParam().field);
  EXPECT_EQ(ParseCsv(CsvField(GetParam().text) + "\r\n"), Records{{GetParam().text}});
}

// The last argument builds each test's name from the case, so the names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, CsvFieldTable,
    testing::Values(FieldCase{"Plain", "812", "812"}, FieldCase{"Cyrillic", "Окс", "Окс"},
                    FieldCase{"Point", "1.23", "1.23"}, FieldCase{"Comma", "01,23", "\"01,23\""},
                    FieldCase{"Quote", "Ок\"с", "\"Ок\"\"с\""},
                    FieldCase{"OnlyAQuote", "\"", "\"\"\"\""},
                    FieldCase{"LineFeed", "a\nb", "\"a\nb\""},
                    FieldCase{"CarriageReturn", "a\r\nb", "\"a\r\nb\""},
                    FieldCase{"Blanks", " a ", " a "}),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// The TZ variable set (or, with nothing, removed) and taken into effect.
void SetZone(const std::optional<std::string>& zone) {
#ifdef _WIN32
  // On Windows an empty value removes the variable, which matches the unsetenv branch.
  _putenv_s("TZ", zone ? zone->c_str() : "");
  _tzset();
#else
  if (zone) {
    setenv("TZ", zone->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
#endif
}

// Pins the local time zone for one test and gives the old one back.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) {
    // Copied before SetZone runs, since changing the environment may invalidate the pointer. With
    // TZ unset old_ stays empty, and the destructor removes the variable again.
    if (const char* old = std::getenv("TZ")) old_ = old;
    SetZone(std::string(zone));
  }
  ~LocalZone() { SetZone(old_); }

 private:
  std::optional<std::string> old_;
};

// 2026-12-15 07:04:05.123 UTC
const system_clock::time_point kMoment =
    sys_days{year{2026} / December / 15} + hours{7} + minutes{4} + seconds{5} + milliseconds{123};

TEST(Iso8601Local, GivesLocalTimeWithItsOffset) {
  {
    // POSIX zone texts count hours west of Greenwich, so MSK-3 is three hours ahead: 07:04 UTC
    // becomes 10:04+03:00. The braces end each zone before the next begins.
    const LocalZone moscow("MSK-3");
    EXPECT_EQ(Iso8601Local(kMoment, true), "2026-12-15T10:04:05.123+03:00");
    EXPECT_EQ(Iso8601Local(kMoment, false), "2026-12-15T10:04:05+03:00");
  }
  {
    const LocalZone newfoundland("NST+3:30");
    EXPECT_EQ(Iso8601Local(kMoment, true), "2026-12-15T03:34:05.123-03:30");
  }
  {
    const LocalZone utc("UTC0");
    // Taking off the 123 ms leaves a whole second, which must still show three zeros.
    EXPECT_EQ(Iso8601Local(kMoment - milliseconds{123}, true), "2026-12-15T07:04:05.000+00:00");
  }
}

TEST(MeasurementCsv, HeaderNamesTheTenRowsAndReadsBackWhole) {
  const std::string header = MeasurementCsvHeader();
  EXPECT_EQ(header.substr(header.size() - 2), "\r\n");
  std::vector<std::string> expected = {"время", "канал", "устройство", "состояние"};
  for (const FieldSpec& row : MeasRows()) expected.emplace_back(row.caption);
  EXPECT_EQ(ParseCsv(header), Records{expected});
  EXPECT_NE(header.find(",\"Напр. АКБ, мВ\","), std::string::npos);
}

// One text for each measurement row, in the table's order. Those with a decimal comma need quotes
// when the comma also separates the fields.
const std::vector<std::string> kValues = {"01,23", "406", "812", "21,7", "3700",
                                          "12,5",  "480", "90",  "85",   "00,1"};

TEST(MeasurementCsv, AGoodPollReadsBackAsTheTablesTexts) {
  const LocalZone moscow("MSK-3");
  const std::string line = MeasurementCsvLine(kMoment, 2, "Ок,с", true, kValues);
  // Finding the text at position 0 tests that the line starts with it.
  EXPECT_EQ(line.rfind("2026-12-15T10:04:05.123+03:00,2,\"Ок,с\",OK,\"01,23\",406,812,", 0), 0u)
      << line;
  EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
  std::vector<std::string> expected = {"2026-12-15T10:04:05.123+03:00", "2", "Ок,с", "OK"};
  expected.insert(expected.end(), kValues.begin(), kValues.end());
  EXPECT_EQ(ParseCsv(line), Records{expected});
}

// Where the decimal separator is ',', a spreadsheet splits at ';' and needs
// the byte order mark to read UTF-8: the values' commas then need no quotes.
TEST(MeasurementCsv, SpreadsheetFormSplitsAtSemicolonsWhereTheDecimalSeparatorIsAComma) {
  const LocalZone moscow("MSK-3");
  const CsvForm form = SpreadsheetCsv(',');
  // The mark must come with the header alone: the search below expects the time right after the
  // header's line end. The semicolon in the name makes that field the one that needs quotes here.
  const std::string recording =
      MeasurementCsvHeader(form) + MeasurementCsvLine(kMoment, 2, "Ок;с", true, kValues, form);
  EXPECT_EQ(recording.rfind("\xEF\xBB\xBFвремя;канал;устройство;состояние;Концентрация;", 0), 0u);
  EXPECT_NE(recording.find(";Напр. АКБ, мВ;"), std::string::npos);
  EXPECT_NE(recording.find("\r\n2026-12-15T10:04:05.123+03:00;2;\"Ок;с\";OK;01,23;406;812;21,7;"),
            std::string::npos)
      << recording;
  const Records records = ParseCsv(recording, ';');
  ASSERT_EQ(records.size(), 2u);
  // The plain header has no mark, so equality shows that ParseCsv drops it instead of leaving it
  // in the first caption.
  EXPECT_EQ(records[0], ParseCsv(MeasurementCsvHeader())[0]);
  std::vector<std::string> expected = {"2026-12-15T10:04:05.123+03:00", "2", "Ок;с", "OK"};
  expected.insert(expected.end(), kValues.begin(), kValues.end());
  EXPECT_EQ(records[1], expected);
}

TEST(MeasurementCsv, SpreadsheetFormKeepsCommasWhereTheDecimalSeparatorIsAPoint) {
  const CsvForm form = SpreadsheetCsv('.');
  EXPECT_EQ(form.separator, ',');
  EXPECT_TRUE(form.byteOrderMark);
  EXPECT_EQ(MeasurementCsvHeader(form), "\xEF\xBB\xBF" + MeasurementCsvHeader());
  EXPECT_EQ(MeasurementCsvHeader(kRfc4180Csv).rfind("время,", 0), 0u) << "RFC 4180: no mark";
}

TEST(MeasurementCsv, AFailedPollLeavesEveryValueEmpty) {
  const LocalZone moscow("MSK-3");
  // Values are handed in although the poll failed; they must not reach the line. The empty fields
  // stay, so the record keeps 4 + 10 columns.
  const std::string line = MeasurementCsvLine(kMoment, 1, "", false, kValues);
  EXPECT_EQ(line, "2026-12-15T10:04:05.123+03:00,1,,Error,,,,,,,,,,\r\n");
  const Records records = ParseCsv(line);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].size(), 14u);
  EXPECT_EQ(records[0][3], "Error");
  for (std::size_t i = 4; i < 14; ++i) EXPECT_EQ(records[0][i], "") << i;
}

// A final line end adds no record, and a line holding just a comma is two empty fields. A carriage
// return without a line feed is ordinary text.
TEST(ParseCsv, TakesEitherLineEndAndALastLineWithoutOne) {
  EXPECT_EQ(ParseCsv(""), Records{});
  EXPECT_EQ(ParseCsv("a,b\r\nc,d\r\n"), (Records{{"a", "b"}, {"c", "d"}}));
  EXPECT_EQ(ParseCsv("a,b\nc,d"), (Records{{"a", "b"}, {"c", "d"}}));
  EXPECT_EQ(ParseCsv("a,\r\n,\r\n"), (Records{{"a", ""}, {"", ""}}));
  EXPECT_EQ(ParseCsv("\"x\r\ny\",\"\"\r\n"), (Records{{"x\r\ny", ""}}));
  EXPECT_EQ(ParseCsv("a\rb,c"), (Records{{"a\rb", "c"}}));
}

TEST(ParseCsv, ReadsARecordingOfPollsBackLineByLine) {
  std::string recording = MeasurementCsvHeader();
  const auto first = system_clock::now();
  for (int poll = 0; poll < 3; ++poll) {
    for (int channel = 1; channel <= 2; ++channel) {
      // False only for poll 1 on channel 2. The header is record 0 and each poll adds two lines,
      // so that failure is record 1 + 2 * 1 + 1 = 4, and records 5 and 6 are the last poll's two
      // channels.
      recording += MeasurementCsvLine(first + seconds{poll}, channel, channel == 1 ? "CH4" : "Окс",
                                      poll != 1 || channel != 2, kValues);
    }
  }
  const Records records = ParseCsv(recording);
  ASSERT_EQ(records.size(), 7u);
  for (const auto& record : records) EXPECT_EQ(record.size(), 14u);
  EXPECT_EQ(records[4][3], "Error");
  EXPECT_EQ(records[4][4], "");
  EXPECT_EQ(records[5][2], "CH4");
  EXPECT_EQ(records[6][4], "01,23");
}

}  // namespace
}  // namespace zorit
