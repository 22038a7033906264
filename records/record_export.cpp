/*
 * Writes calibration records as CSV and JSON and reads the JSON back. One table of captions and
 * functions drives the CSV, so the header and the rows keep the same columns in the same order.
 * RecordJson and RecordFromJson are a pair joined by their key names: a key renamed in one must be
 * renamed in the other. Doubles go out with seven significant digits, so a record read back can
 * differ from the one written in the digits after those.
 */
#include "records/record_export.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "device/measurement_csv.h"
#include "records/export_format.h"

namespace zorit {
namespace {

using export_format::JsonNumber;
using export_format::NumberText;
using export_format::OptionalJson;
using export_format::OptionalText;
using export_format::TextOrNull;
using export_format::YesNo;
using nlohmann::json;

using CsvColumn = export_format::CsvColumn<CalibrationRecord>;

// clang-format off
const CsvColumn kCsvColumns[] = {
    {"номер", [](const CalibrationRecord& r, char) { return std::to_string(r.id); }},
    {"время", [](const CalibrationRecord& r, char) { return r.time; }},
    {"тег", [](const CalibrationRecord& r, char) { return r.tag; }},
    {"канал", [](const CalibrationRecord& r, char) { return std::to_string(r.channel); }},
    {"устройство", [](const CalibrationRecord& r, char) { return r.channelName; }},
    {"тип канала", [](const CalibrationRecord& r, char) { return std::to_string(r.channelType); }},
    {"калибровка", [](const CalibrationRecord& r, char) { return KindWords(r.kind); }},
    {"газ", [](const CalibrationRecord& r, char s) { return NumberText(r.gasConcentration, s); }},
    {"параметр", [](const CalibrationRecord& r, char s) { return OptionalText(r.parameterConcentration, s); }},
    {"партия баллона", [](const CalibrationRecord& r, char) { return r.gasLot; }},
    {"годен до", [](const CalibrationRecord& r, char) { return r.gasExpires; }},
    {"баллон без партии", [](const CalibrationRecord& r, char) { return YesNo(r.gasLotNone); }},
    {"техник", [](const CalibrationRecord& r, char) { return r.technician; }},
    {"полоса", [](const CalibrationRecord& r, char s) { return NumberText(r.steadinessBand, s); }},
    {"время стабильности, с", [](const CalibrationRecord& r, char s) { return NumberText(static_cast<double>(r.steadinessWindowMs) / 1000.0, s); }},
    {"дрейф", [](const CalibrationRecord& r, char s) { return NumberText(r.steadinessDrift, s); }},
    {"без стабильности", [](const CalibrationRecord& r, char) { return YesNo(r.steadinessOverridden); }},
    {"без нуля", [](const CalibrationRecord& r, char) { return YesNo(r.spanWithoutZeroConfirmed); }},
    {"показание не по газу", [](const CalibrationRecord& r, char) { return YesNo(r.gasFitOverridden); }},
    {"до калибровки", [](const CalibrationRecord& r, char s) { return OptionalText(r.asFound, s); }},
    {"точка до", [](const CalibrationRecord& r, char s) { return OptionalText(r.pointBefore, s); }},
    {"точка после", [](const CalibrationRecord& r, char s) { return OptionalText(r.pointAfter, s); }},
    {"после калибровки", [](const CalibrationRecord& r, char s) { return OptionalText(r.asLeft, s); }},
    {"допуск", [](const CalibrationRecord& r, char s) { return NumberText(r.tolerance, s); }},
    {"результат", [](const CalibrationRecord& r, char) { return std::string(ResultText(r)); }},
    {"причина", [](const CalibrationRecord& r, char) { return r.reason; }},
    {"восстановлено", [](const CalibrationRecord& r, char) { return YesNo(r.restored); }},
    {"чувствительность", [](const CalibrationRecord& r, char s) { return OptionalText(r.sensitivity, s); }},
    {"к первой", [](const CalibrationRecord& r, char s) { return OptionalText(r.sensitivityVsFirst, s); }},
    {"к предыдущей", [](const CalibrationRecord& r, char s) { return OptionalText(r.sensitivityVsPrevious, s); }},
    {"оценка", [](const CalibrationRecord& r, char) { return GradeWords(r.sensitivityGrade); }},
    {"сеанс", [](const CalibrationRecord& r, char) { return r.session; }},
    {"интервал, мес", [](const CalibrationRecord& r, char) { return std::to_string(r.intervalMonths); }},
    {"программа", [](const CalibrationRecord& r, char) { return r.program; }},
    {"версия", [](const CalibrationRecord& r, char) { return r.version; }},
    {"примечание", [](const CalibrationRecord& r, char) { return r.note; }},
};
// clang-format on

json RecordJson(const CalibrationRecord& r) {
  // The library makes an object of a braced list whose elements are all pairs led by a string,
  // which is also how the inner lists of steadiness and sensitivity become objects. Kind and grade
  // go out as their stored keys, such as "value" and "good", not as the CSV's Russian words, so
  // that RecordFromJson can take them back unchanged.
  return json{
      {"id", r.id},
      {"time", r.time},
      {"tag", r.tag},
      {"channel", r.channel},
      {"channel_name", r.channelName},
      {"channel_type", r.channelType},
      {"kind", r.kind},
      {"gas_concentration", JsonNumber(r.gasConcentration)},
      {"parameter_concentration", OptionalJson(r.parameterConcentration)},
      {"gas_lot", TextOrNull(r.gasLot)},
      {"gas_expires", TextOrNull(r.gasExpires)},
      {"gas_lot_none", r.gasLotNone},
      {"technician", TextOrNull(r.technician)},
      {"steadiness",
       {{"band", JsonNumber(r.steadinessBand)},
        {"window_ms", r.steadinessWindowMs},
        {"drift", JsonNumber(r.steadinessDrift)},
        {"overridden", r.steadinessOverridden}}},
      {"span_without_zero_confirmed", r.spanWithoutZeroConfirmed},
      {"gas_fit_overridden", r.gasFitOverridden},
      {"as_found", OptionalJson(r.asFound)},
      {"point_before", OptionalJson(r.pointBefore)},
      {"point_after", OptionalJson(r.pointAfter)},
      {"as_left", OptionalJson(r.asLeft)},
      {"tolerance", JsonNumber(r.tolerance)},
      // A step whose command went with nothing known after it neither
      // passed nor failed.
      {"passed", r.finished ? json(r.passed) : json(nullptr)},
      {"finished", r.finished},
      {"reason", r.finished ? TextOrNull(r.reason) : json(ResultText(r))},
      {"restored", r.restored},
      {"sensitivity",
       {{"counts_per_unit", OptionalJson(r.sensitivity)},
        {"vs_first", OptionalJson(r.sensitivityVsFirst)},
        {"vs_previous", OptionalJson(r.sensitivityVsPrevious)},
        {"grade", TextOrNull(r.sensitivityGrade)}}},
      {"session", TextOrNull(r.session)},
      {"interval_months", r.intervalMonths},
      {"program", r.program},
      {"version", r.version},
      {"note", TextOrNull(r.note)},
  };
}

// Undoes TextOrNull: null becomes the empty text again. A value that is neither null nor a string
// throws.
std::string TextOf(const json& value) {
  return value.is_null() ? std::string() : value.get<std::string>();
}

// Undoes OptionalJson. Only null means not measured; a 0 comes back as a measured 0.
template <class T>
std::optional<T> OptionalOf(const json& value) {
  return value.is_null() ? std::nullopt : std::optional<T>(value.get<T>());
}

// A key read with at() must be there, or the library throws, so a record cut short is refused
// rather than filled with defaults. A key added to the export later has to be read like the
// session's keys below, or older exports stop loading.
CalibrationRecord RecordFromJson(const json& j) {
  CalibrationRecord r;
  r.id = j.at("id").get<std::int64_t>();
  r.time = j.at("time").get<std::string>();
  r.tag = j.at("tag").get<std::string>();
  r.channel = j.at("channel").get<int>();
  r.channelName = j.at("channel_name").get<std::string>();
  r.channelType = j.at("channel_type").get<int>();
  r.kind = j.at("kind").get<std::string>();
  r.gasConcentration = j.at("gas_concentration").get<double>();
  r.parameterConcentration = OptionalOf<double>(j.at("parameter_concentration"));
  r.gasLot = TextOf(j.at("gas_lot"));
  r.gasExpires = TextOf(j.at("gas_expires"));
  r.technician = TextOf(j.at("technician"));
  // An export of an older program lacks the session's keys: its steps had
  // their defaults.
  r.gasLotNone = j.value("gas_lot_none", false);
  r.gasFitOverridden = j.value("gas_fit_overridden", false);
  // Not read with value() like its neighbours: that falls back only when the key is absent, and
  // would throw on the null RecordJson writes for an empty session.
  r.session = j.contains("session") ? TextOf(j.at("session")) : std::string();
  r.intervalMonths = j.value("interval_months", kDefaultIntervalMonths);
  const json& steadiness = j.at("steadiness");
  r.steadinessBand = steadiness.at("band").get<double>();
  // Milliseconds, as the record holds them; the CSV shows the same window in seconds, 30000 as 30.
  r.steadinessWindowMs = steadiness.at("window_ms").get<std::int64_t>();
  r.steadinessDrift = steadiness.at("drift").get<double>();
  r.steadinessOverridden = steadiness.at("overridden").get<bool>();
  r.spanWithoutZeroConfirmed = j.at("span_without_zero_confirmed").get<bool>();
  r.asFound = OptionalOf<double>(j.at("as_found"));
  r.pointBefore = OptionalOf<int>(j.at("point_before"));
  r.pointAfter = OptionalOf<int>(j.at("point_after"));
  r.asLeft = OptionalOf<double>(j.at("as_left"));
  r.tolerance = j.at("tolerance").get<double>();
  r.finished = j.at("finished").get<bool>();
  // For an unfinished step the export holds null in passed, which get<bool>() would throw on, and
  // in reason the display text of ResultText, which is no reason of the record. Both fields keep
  // their defaults instead, false and empty.
  if (r.finished) {
    r.passed = j.at("passed").get<bool>();
    r.reason = TextOf(j.at("reason"));
  }
  r.restored = j.at("restored").get<bool>();
  const json& sensitivity = j.at("sensitivity");
  r.sensitivity = OptionalOf<double>(sensitivity.at("counts_per_unit"));
  r.sensitivityVsFirst = OptionalOf<double>(sensitivity.at("vs_first"));
  r.sensitivityVsPrevious = OptionalOf<double>(sensitivity.at("vs_previous"));
  r.sensitivityGrade = TextOf(sensitivity.at("grade"));
  r.program = j.at("program").get<std::string>();
  r.version = j.at("version").get<std::string>();
  r.note = TextOf(j.at("note"));
  return r;
}

}  // namespace

std::string RecordsCsvHeader(char separator) {
  // The record type is spelled out because it cannot be deduced from an array that still has to
  // convert to a span.
  return export_format::CsvHeader<CalibrationRecord>(kCsvColumns, separator);
}

std::string RecordCsvLine(const CalibrationRecord& record, char decimalSeparator, char separator) {
  // Both separators are plain chars, so swapping them would still compile: the decimal one goes
  // first.
  return export_format::CsvRow<CalibrationRecord>(kCsvColumns, record, decimalSeparator, separator);
}

std::string RecordsCsv(std::span<const CalibrationRecord> records, char decimalSeparator,
                       CsvForm form) {
  // With no records the result is the header alone, after the byte order mark if the form asks for
  // one.
  return export_format::CsvTable<CalibrationRecord>(kCsvColumns, records, decimalSeparator, form);
}

std::string RecordsJson(std::span<const CalibrationRecord> records) {
  // Starts as an array so that no records come out as []; a default json is null, which
  // RecordsFromJson refuses.
  json array = json::array();
  for (const CalibrationRecord& record : records) array.push_back(RecordJson(record));
  return export_format::JsonText(array);
}

std::vector<CalibrationRecord> RecordsFromJson(const std::string& text) {
  try {
    const json array = json::parse(text);
    // Without this check a null would pass for an empty list, and an object would have its values
    // read as records. The error is not a json::exception, so it leaves past the catch below with
    // its own words.
    if (!array.is_array()) throw std::runtime_error("not an array of records");
    std::vector<CalibrationRecord> records;
    // One record that cannot be read fails the whole text; no partial list is returned.
    for (const json& record : array) records.push_back(RecordFromJson(record));
    return records;
  } catch (const json::exception& e) {
    // The library's exceptions do not derive from std::runtime_error, so a syntax error, a missing
    // key or a wrong type is turned here into the one type the header promises, with the library's
    // own message kept at the end.
    throw std::runtime_error(std::string("not a list of calibration records: ") + e.what());
  }
}

}  // namespace zorit
