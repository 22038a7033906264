/*
 * Turns bump records into CSV or JSON text, keeping nothing between calls. For CSV, a table pairs
 * each caption with a function that makes one cell from a record and the decimal separator, and
 * the shared table writer is handed that table with the records. For JSON, each record becomes one
 * object with its rule nested and its curve as an array, and the objects are gathered into one
 * array before any text is made. The two forms list their fields separately, so a field added to
 * the record appears in neither until it is added to both.
 */
#include "records/bump_export.h"

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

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

// Only the two limits, kept in milliseconds, come through here; t50, t90, alarm and recovery are
// already in seconds and would come out a thousand times too small. The JSON leaves the limits in
// milliseconds, as their keys say.
std::string Seconds(std::int64_t ms, char decimalSeparator) {
  // The cast comes before the division so that the fraction survives: 1500 ms gives 1.5, where
  // whole-number division would give 1.
  return NumberText(static_cast<double>(ms) / 1000.0, decimalSeparator);
}

using CsvColumn = export_format::CsvColumn<BumpRecord>;

// clang-format off
const CsvColumn kCsvColumns[] = {
    {"номер", [](const BumpRecord& r, char) { return std::to_string(r.id); }},
    {"время", [](const BumpRecord& r, char) { return r.time; }},
    {"тег", [](const BumpRecord& r, char) { return r.tag; }},
    {"канал", [](const BumpRecord& r, char) { return std::to_string(r.channel); }},
    {"устройство", [](const BumpRecord& r, char) { return r.channelName; }},
    {"тип канала", [](const BumpRecord& r, char) { return std::to_string(r.channelType); }},
    {"газ", [](const BumpRecord& r, char s) { return NumberText(r.gasConcentration, s); }},
    {"единица газа", [](const BumpRecord& r, char) { return r.gasUnit; }},
    {"партия баллона", [](const BumpRecord& r, char) { return r.gasLot; }},
    {"годен до", [](const BumpRecord& r, char) { return r.gasExpires; }},
    {"баллон без партии", [](const BumpRecord& r, char) { return YesNo(r.gasLotNone); }},
    {"техник", [](const BumpRecord& r, char) { return r.technician; }},
    {"доля газа", [](const BumpRecord& r, char s) { return NumberText(r.reachShare, s); }},
    {"порог тревоги", [](const BumpRecord& r, char s) { return OptionalText(r.alarmThreshold, s); }},
    {"предел времени, с", [](const BumpRecord& r, char s) { return Seconds(r.timeLimitMs, s); }},
    {"предел восстановления, с", [](const BumpRecord& r, char s) { return Seconds(r.recoveryLimitMs, s); }},
    {"фон", [](const BumpRecord& r, char s) { return NumberText(r.baseline, s); }},
    {"полоса фона", [](const BumpRecord& r, char s) { return NumberText(r.baselineBand, s); }},
    {"пик", [](const BumpRecord& r, char s) { return OptionalText(r.peak, s); }},
    {"t50, с", [](const BumpRecord& r, char s) { return OptionalText(r.t50, s); }},
    {"t90, с", [](const BumpRecord& r, char s) { return OptionalText(r.t90, s); }},
    {"до тревоги, с", [](const BumpRecord& r, char s) { return OptionalText(r.alarm, s); }},
    {"восстановление, с", [](const BumpRecord& r, char s) { return OptionalText(r.recovery, s); }},
    {"результат", [](const BumpRecord& r, char) { return std::string(BumpResultText(r)); }},
    {"причина", [](const BumpRecord& r, char) { return r.reason; }},
    {"интервал, дней", [](const BumpRecord& r, char) { return std::to_string(r.intervalDays); }},
    {"программа", [](const BumpRecord& r, char) { return r.program; }},
    {"версия", [](const BumpRecord& r, char) { return r.version; }},
};
// clang-format on

json CurveJson(const std::vector<BumpCurvePoint>& curve) {
  // Made an array explicitly, because a default json value is null and a record without a curve
  // would then show null instead of [].
  json points = json::array();
  // The inner braces make one two-element array, since the first element is a number and not a
  // string: a reading of 20.5 at 1000 ms becomes [1000,20.5]. A failed poll keeps its time, so the
  // gap stays visible in the curve.
  for (const BumpCurvePoint& point : curve) points.push_back({point.ms, OptionalJson(point.value)});
  return points;
}

json BumpJson(const BumpRecord& r) {
  // The library makes an object of a brace list only while every entry is a pair that starts with
  // a string; one entry of another shape would turn the whole list into an array. The same holds
  // for the nested rule. The object keeps its keys sorted, so the order of the entries here does
  // not set the order in the output.
  return json{
      {"id", r.id},
      {"time", r.time},
      {"tag", r.tag},
      {"channel", r.channel},
      {"channel_name", r.channelName},
      {"channel_type", r.channelType},
      {"technician", TextOrNull(r.technician)},
      {"gas_concentration", JsonNumber(r.gasConcentration)},
      {"gas_unit", TextOrNull(r.gasUnit)},
      {"gas_lot", TextOrNull(r.gasLot)},
      {"gas_lot_none", r.gasLotNone},
      {"gas_expires", TextOrNull(r.gasExpires)},
      {"rule",
       {{"reach_share", JsonNumber(r.reachShare)},
        {"alarm_threshold", OptionalJson(r.alarmThreshold)},
        {"time_limit_ms", r.timeLimitMs},
        {"recovery_limit_ms", r.recoveryLimitMs}}},
      {"baseline", JsonNumber(r.baseline)},
      {"baseline_band", JsonNumber(r.baselineBand)},
      {"peak", OptionalJson(r.peak)},
      {"t50_s", OptionalJson(r.t50)},
      {"t90_s", OptionalJson(r.t90)},
      {"alarm_s", OptionalJson(r.alarm)},
      {"recovery_s", OptionalJson(r.recovery)},
      // A row never finished says "interrupted", whatever it was begun as.
      {"result", r.finished ? json(r.result) : json(kBumpInterruptedKey)},
      {"finished", r.finished},
      {"reason", TextOrNull(r.reason)},
      {"interval_days", r.intervalDays},
      {"program", r.program},
      {"version", r.version},
      {"curve", CurveJson(r.curve)},
  };
}

}  // namespace

// The separator reaches every column function, but only those that format a fractional number use
// it; ids, channel numbers and texts ignore it.
std::string BumpsCsv(std::span<const BumpRecord> records, char decimalSeparator, CsvForm form) {
  return export_format::CsvTable<BumpRecord>(kCsvColumns, records, decimalSeparator, form);
}

std::string BumpsJson(std::span<const BumpRecord> records) {
  // As with the curve, an explicit array makes an empty span of records give [] and not null.
  json array = json::array();
  for (const BumpRecord& record : records) array.push_back(BumpJson(record));
  return export_format::JsonText(array);
}

}  // namespace zorit
