// The records as CSV and JSON: the CSV by the measurement CSV's rules (RFC
// 4180, CR LF, quoting, the locale's separator, empty fields for what was
// not measured), the JSON whole enough to read back.

#include "records/record_export.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "device/measurement_csv.h"

namespace zorit {
namespace {

// A passed calibration with most fields filled. Each test that uses it relies on particular values
// here, so a change must be carried into the expected texts. The comparison with the previous
// sensitivity stays unset, which the CSV test expects to see as an empty field.
CalibrationRecord Span() {
  CalibrationRecord r;
  r.id = 7;
  r.time = "2026-12-15T10:04:05+03:00";
  r.tag = "КС-12";
  r.channel = 1;
  r.channelName = "CH4";
  r.channelType = 1;
  r.kind = "value";
  r.gasConcentration = 2.5;
  r.parameterConcentration = static_cast<float>(2.5);
  // The comma and the quotes together force CSV quoting with the inner quotes doubled; the raw
  // text is checked for exactly that.
  r.gasLot = "L-0917, \"A\"";
  r.gasExpires = "2027-06-30";
  r.technician = "Иванов";
  r.steadinessBand = 0.1;
  r.steadinessWindowMs = 15000;
  r.steadinessDrift = -0.03;
  // Widened to a double this is about 1.20000005, so it shows whether the writers cut a reading
  // back to the digits a single really holds.
  r.asFound = static_cast<float>(1.2);  // a single's reading
  r.pointBefore = 1180;
  r.pointAfter = 1215;
  r.asLeft = 2.49;
  r.tolerance = 0.25;
  r.passed = true;
  r.sensitivity = 238.0;
  r.sensitivityVsFirst = 0.95;
  r.sensitivityGrade = "good";
  r.session = "guide-2026-12-15-1";
  r.intervalMonths = 12;
  r.gasFitOverridden = true;
  r.program = "zorit";
  r.version = "1.0.0";
  return r;
}

// The counterpart with gaps: no reading before, no point after, no lot or session, and the
// interval left at its default of 6 months. These gaps drive the checks for empty CSV fields and
// JSON nulls.
CalibrationRecord FailedZero() {
  CalibrationRecord r;
  r.id = 8;
  r.time = "2026-12-15T10:10:00+03:00";
  r.tag = "КС-12";
  r.channel = 2;
  r.channelName = "Окс";
  r.channelType = 3;
  r.kind = "zero";
  r.steadinessBand = 0.1;
  r.steadinessWindowMs = 2500;
  r.steadinessOverridden = true;
  r.pointBefore = 410;
  r.tolerance = 0.1;
  r.passed = false;
  r.reason = "показание после калибровки 0,30 вне допуска 0,00 ± 0,10";
  r.restored = true;
  r.gasLotNone = true;
  r.program = "zorit-panel";
  r.version = "1.0.0";
  // A line break inside a field: the parser must keep it within the quoted field and not start a
  // new record there.
  r.note = "строка 1\nстрока 2";
  return r;
}

// A zero step whose program ended after its command went: as found, nothing after.
CalibrationRecord Unfinished() {
  // Starting from the failed record leaves passed at false, so the later checks prove that an
  // unfinished step is told by its finished flag and not reported as a failure.
  CalibrationRecord r = FailedZero();
  r.id = 9;
  // Emptied so that the reason expected in the JSON can only come from the writer, not from the
  // record.
  r.reason.clear();
  r.restored = false;
  r.note.clear();
  r.asFound = 0.35;
  r.finished = false;
  return r;
}

TEST(RecordsCsv, OneLinePerRecordUnderTheCaptionsAsTheMeasurementCsvWritesThem) {
  const std::vector<CalibrationRecord> records = {Span(), FailedZero(), Unfinished()};
  const std::string csv = RecordsCsv(records, ',');
  const auto lines = ParseCsv(csv);
  // The header and three records; the line break in the second record's note must not add a fifth.
  // Fatal, since the lines are indexed below.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(csv.substr(0, RecordsCsvHeader().size()), RecordsCsvHeader());
  const std::vector<std::string>& header = lines[0];
  // A field's place in the header is used as its index into the row, so the widths must agree
  // before any lookup.
  ASSERT_EQ(lines[1].size(), header.size());
  ASSERT_EQ(lines[2].size(), header.size());
  const auto field = [&](std::size_t line, const std::string& caption) {
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (header[i] == caption) return lines[line][i];
    }
    // The failure is recorded here because the empty string returned next would satisfy a check
    // that expects an empty field.
    ADD_FAILURE() << "no column " << caption;
    return std::string();
  };
  EXPECT_EQ(field(1, "время"), "2026-12-15T10:04:05+03:00");
  EXPECT_EQ(field(1, "тег"), "КС-12");
  EXPECT_EQ(field(1, "калибровка"), "по значению");
  // Parsing has removed the quotes by now; that they were written is checked on the raw text
  // further down.
  EXPECT_EQ(field(1, "газ"), "2,5");
  EXPECT_EQ(field(1, "партия баллона"), "L-0917, \"A\"");
  EXPECT_EQ(field(1, "до калибровки"), "1,2");  // not 1,20000005
  EXPECT_EQ(field(1, "точка до"), "1180");
  EXPECT_EQ(field(1, "точка после"), "1215");
  EXPECT_EQ(field(1, "после калибровки"), "2,49");
  EXPECT_EQ(field(1, "дрейф"), "-0,03");
  // Kept in milliseconds and written in seconds: 15000 gives 15, and 2500 in the next record gives
  // 2,5.
  EXPECT_EQ(field(1, "время стабильности, с"), "15");
  EXPECT_EQ(field(1, "результат"), "годен");
  EXPECT_EQ(field(1, "к предыдущей"), "");
  EXPECT_EQ(field(1, "оценка"), "Хорошо");
  EXPECT_EQ(field(2, "время стабильности, с"), "2,5");
  EXPECT_EQ(field(2, "результат"), "не годен");
  EXPECT_EQ(field(2, "без стабильности"), "да");
  EXPECT_EQ(field(2, "восстановлено"), "да");
  EXPECT_EQ(field(2, "до калибровки"), "");
  EXPECT_EQ(field(2, "точка после"), "");
  EXPECT_EQ(field(2, "примечание"), "строка 1\nстрока 2");
  EXPECT_EQ(field(2, "причина"), FailedZero().reason);
  EXPECT_EQ(field(3, "результат"), "прервано после команды: итог неизвестен");
  EXPECT_EQ(field(3, "до калибровки"), "0,35");
  EXPECT_EQ(field(3, "точка до"), "410");
  EXPECT_EQ(field(1, "сеанс"), "guide-2026-12-15-1");
  EXPECT_EQ(field(1, "интервал, мес"), "12");
  EXPECT_EQ(field(1, "показание не по газу"), "да");
  EXPECT_EQ(field(1, "баллон без партии"), "нет");
  EXPECT_EQ(field(2, "сеанс"), "");
  EXPECT_EQ(field(2, "интервал, мес"), "6");
  EXPECT_EQ(field(2, "показание не по газу"), "нет");
  EXPECT_EQ(field(2, "баллон без партии"), "да");
  // Fields with the separator are quoted, and every line ends in CR LF.
  EXPECT_NE(csv.find(",\"2,5\","), std::string::npos);
  EXPECT_NE(csv.find("\"L-0917, \"\"A\"\"\""), std::string::npos);
  EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");

  // A single record's line comes without the header, so the parsed row 0 is the record itself.
  const auto pointed = ParseCsv(RecordCsvLine(Span(), '.'));
  EXPECT_NE(std::find(pointed[0].begin(), pointed[0].end(), "2.5"), pointed[0].end());
}

// The spreadsheet form of a Russian locale: the byte order mark, ';'
// between the fields, decimal commas left unquoted, and a field holding ';'
// quoted.
TEST(RecordsCsv, TheSpreadsheetFormIsTheMeasurementCsvs) {
  CalibrationRecord span = Span();
  // This field holds the separator and must be quoted, while the comma in the technician's name
  // must not cause quoting here.
  span.note = "фильтр; заменён";
  span.technician = "Иванов, И.";
  const std::vector<CalibrationRecord> records = {span};
  const std::string csv = RecordsCsv(records, ',', SpreadsheetCsv(','));
  // Fatal because the checks that follow skip exactly these three bytes.
  ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(csv.substr(3, RecordsCsvHeader(';').size()), RecordsCsvHeader(';'));
  EXPECT_EQ(csv.substr(3, std::string("номер;время").size()), "номер;время");
  EXPECT_NE(csv.find(";2,5;"), std::string::npos) << csv;
  EXPECT_NE(csv.find(";\"фильтр; заменён\""), std::string::npos) << csv;
  EXPECT_NE(csv.find(";Иванов, И.;"), std::string::npos) << "a comma quoted: " << csv;
  const auto lines = ParseCsv(csv, ';');
  ASSERT_EQ(lines.size(), 2u);
  // The plain form has no byte order mark, so equal headers also show that the parser drops the
  // mark instead of joining it to the first caption.
  EXPECT_EQ(lines[0], ParseCsv(RecordsCsv(records, ','))[0]);
  EXPECT_EQ(lines[1], ParseCsv(RecordsCsv(records, ','))[1]);
  // Where the decimal separator is '.', the spreadsheet splits at ','.
  EXPECT_EQ(RecordsCsv(records, '.', SpreadsheetCsv('.')),
            std::string(kUtf8ByteOrderMark) + RecordsCsv(records, '.'));
}

TEST(RecordsJson, ReadsBackAsTheSameRecords) {
  const std::vector<CalibrationRecord> records = {Span(), FailedZero(), Unfinished()};
  const std::string text = RecordsJson(records);
  std::vector<CalibrationRecord> back = RecordsFromJson(text);
  ASSERT_EQ(back.size(), 3u);
  // Readings keep the seven digits a single holds.
  EXPECT_EQ(back[0].asFound, 1.2);
  // The text holds 1.2, which reads back as the double 1.2 and not as the widened single, so the
  // original is put back before whole records are compared.
  back[0].asFound = Span().asFound;
  back[0].parameterConcentration = Span().parameterConcentration;
  EXPECT_EQ(back[0], Span());
  EXPECT_EQ(back[1], FailedZero());
  EXPECT_EQ(back[2], Unfinished());

  const nlohmann::json json = nlohmann::json::parse(text);
  EXPECT_TRUE(json[1]["as_found"].is_null());
  // An empty lot is written as null, not as an empty string, and still reads back equal to the
  // record above.
  EXPECT_TRUE(json[1]["gas_lot"].is_null());
  EXPECT_EQ(json[1]["steadiness"]["overridden"], true);
  EXPECT_EQ(json[0]["sensitivity"]["grade"], "good");
  EXPECT_EQ(json[0]["session"], "guide-2026-12-15-1");
  EXPECT_TRUE(json[1]["session"].is_null());
  EXPECT_EQ(json[0]["interval_months"], 12);
  EXPECT_EQ(json[1]["gas_lot_none"], true);
  EXPECT_EQ(json[0]["gas_fit_overridden"], true);
  EXPECT_EQ(json[1]["passed"], false);
  EXPECT_EQ(json[1]["finished"], true);
  // The outcome of an unfinished step is unknown, not a failure.
  EXPECT_TRUE(json[2]["passed"].is_null());
  EXPECT_EQ(json[2]["finished"], false);
  EXPECT_EQ(json[2]["reason"], "прервано после команды: итог неизвестен");
  EXPECT_EQ(json[2]["as_found"], 0.35);
  EXPECT_EQ(text.back(), '\n');
  // No records still give a valid JSON array, with the closing line break.
  EXPECT_EQ(RecordsJson({}), "[]\n");
}

// An export of the program before the session's fields reads back with
// their defaults.
TEST(RecordsJson, AnOlderExportTakesTheDefaults) {
  // The older export is made from today's by erasing keys, so the other keys follow the current
  // format.
  nlohmann::json older = nlohmann::json::parse(RecordsJson(std::vector{Span()}));
  for (const char* key : {"session", "interval_months", "gas_lot_none", "gas_fit_overridden"}) {
    older[0].erase(key);
  }
  const std::vector<CalibrationRecord> back = RecordsFromJson(older.dump());
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].session, "");
  // The record was exported with 12 months, a session and the override set, so the defaults seen
  // here can only come from the missing keys.
  EXPECT_EQ(back[0].intervalMonths, kDefaultIntervalMonths);
  EXPECT_FALSE(back[0].gasFitOverridden);
  EXPECT_EQ(back[0].tag, "КС-12");
}

TEST(RecordsJson, AnyOtherTextRefused) {
  // In turn: empty text, JSON that is no array, a record without its required fields, and text
  // that is no JSON. The JSON library's own exceptions do not derive from std::runtime_error, so
  // the reader has to turn them into one.
  for (const char* text : {"", "{}", "[{\"id\": 1}]", "not json"}) {
    EXPECT_THROW(RecordsFromJson(text), std::runtime_error) << text;
  }
}

}  // namespace
}  // namespace zorit
