/*
 * Writes measurement polls as CSV text and reads CSV back into records. A recording is
 * MeasurementCsvHeader once, then one MeasurementCsvLine per poll of a channel, both called with
 * the same CsvForm so that columns and separator agree. Both build their line through AppendField,
 * which leaves quoting to CsvField; ParseCsv undoes that quoting and must be given the separator
 * used for writing. Time stamps come from Iso8601Local, which derives the UTC offset by comparing
 * local and UTC broken-down times. The functions share no state.
 */
#include "device/measurement_csv.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "device/block_fields.h"

namespace zorit {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Fixes the number of value columns in each poll line, so it has to match the number of rows
// MeasRows() gives the header.
constexpr std::size_t kMeasurementValues = 10;

void AppendField(std::string& line, std::string_view text, char separator) {
  // An empty line means no field has been added yet, so the first field must not be empty: the
  // next one would get no separator and the columns would shift.
  if (!line.empty()) line += separator;
  line += CsvField(text, separator);
}

std::tm LocalTime(std::time_t seconds) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  return local;
}

std::tm UtcTime(std::time_t seconds) {
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &seconds);
#else
  gmtime_r(&seconds, &utc);
#endif
  return utc;
}

// Seconds since the epoch of a broken-down time read as if it were UTC.
long long SecondsAsIfUtc(const std::tm& time) {
  using namespace std::chrono;
  // tm counts years from 1900 and months from 0, whereas the calendar types take the real year and
  // months from 1.
  const year_month_day date{year{time.tm_year + 1900}, month{unsigned(time.tm_mon + 1)},
                            day{unsigned(time.tm_mday)}};
  const seconds sinceMidnight = hours{time.tm_hour} + minutes{time.tm_min} + seconds{time.tm_sec};
  return (sys_days{date}.time_since_epoch() + sinceMidnight).count();
}

// The local offset from UTC at that moment, computed from the two broken-down
// times so that it does not depend on a platform's "%z".
std::string UtcOffset(std::time_t epochSeconds, const std::tm& local) {
  // Offsets on Earth stay within ±14 hours; the bound keeps the text short.
  const int offsetMinutes = static_cast<int>(std::clamp(
      (SecondsAsIfUtc(local) - SecondsAsIfUtc(UtcTime(epochSeconds))) / 60, -24LL * 60, 24LL * 60));
  const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char buffer[16];
  // The sign is printed apart from the magnitude so that it appears once: -210 minutes gives 210 /
  // 60 = 3 and 210 % 60 = 30, hence "-03:30".
  std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', magnitude / 60,
                magnitude % 60);
  return buffer;
}

}  // namespace

CsvForm SpreadsheetCsv(char decimalSeparator) {
  return {decimalSeparator == ',' ? ';' : ',', true};
}

std::string CsvField(std::string_view text, char separator) {
  const char special[] = {separator, '"', '\r', '\n'};
  // The array has no terminating null, so the view needs its explicit size. With ',' as separator
  // the text 01,23 is quoted; with ';' it passes unchanged.
  if (text.find_first_of(std::string_view(special, sizeof special)) == std::string_view::npos) {
    return std::string(text);
  }
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string MeasurementCsvHeader(CsvForm form) {
  std::string line;
  for (const std::string_view caption : {"время", "канал", "устройство", "состояние"}) {
    AppendField(line, caption, form.separator);
  }
  for (const FieldSpec& row : MeasRows()) AppendField(line, row.caption, form.separator);
  line += kLineEnd;
  return form.byteOrderMark ? std::string(kUtf8ByteOrderMark) + line : line;
}

std::string MeasurementCsvLine(std::chrono::system_clock::time_point time, int channel,
                               std::string_view device, bool ok,
                               std::span<const std::string> values, CsvForm form) {
  std::string line = Iso8601Local(time, true);
  AppendField(line, std::to_string(channel), form.separator);
  AppendField(line, device, form.separator);
  AppendField(line, ok ? "OK" : "Error", form.separator);
  for (std::size_t i = 0; i < kMeasurementValues; ++i) {
    // Ten fields are written whatever values holds: a failed poll or a missing value gives an
    // empty field, and values past the tenth are dropped.
    AppendField(line, ok && i < values.size() ? std::string_view(values[i]) : std::string_view(),
                form.separator);
  }
  line += kLineEnd;
  return line;
}

std::vector<std::vector<std::string>> ParseCsv(std::string_view text, char separator) {
  if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  bool fieldStarted = false;
  auto endField = [&] {
    record.push_back(std::move(field));
    // A moved-from string has an unspecified value, so it is cleared before the next field is
    // collected.
    field.clear();
    fieldStarted = false;
  };
  auto endRecord = [&] {
    endField();
    records.push_back(std::move(record));
    record.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        // A doubled quote inside quotes stands for one quote; the extra increment skips its second
        // half, so a""b within quotes yields a"b.
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"' && !fieldStarted) {
      // A quote opens quoting only as the first character of a field; later in an unquoted field
      // it is ordinary text. Marking the field started lets a final "" without a line end still
      // count as a record.
      quoted = true;
      fieldStarted = true;
    } else if (c == separator) {
      endField();
    } else if (c == '\n') {
      endRecord();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      endRecord();
      ++i;
    } else {
      field += c;
      fieldStarted = true;
    }
  }
  // Text ending in a line break adds no extra record, while "a," at the end still yields two
  // fields, the second empty.
  if (fieldStarted || !record.empty()) endRecord();
  return records;
}

std::string Iso8601Local(std::chrono::system_clock::time_point time, bool milliseconds) {
  using namespace std::chrono;
  // floor rounds towards the past, so the milliseconds are never negative: 0.25 s before the epoch
  // becomes second -1 and .750.
  const auto wholeSeconds = floor<seconds>(time);
  const std::time_t epochSeconds = system_clock::to_time_t(wholeSeconds);
  const std::tm local = LocalTime(epochSeconds);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
  std::string text = buffer;
  if (milliseconds) {
    const auto millis = duration_cast<std::chrono::milliseconds>(time - wholeSeconds).count();
    std::snprintf(buffer, sizeof buffer, ".%03lld", static_cast<long long>(millis));
    text += buffer;
  }
  text += UtcOffset(epochSeconds, local);
  return text;
}

}  // namespace zorit
