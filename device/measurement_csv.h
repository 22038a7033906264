#pragma once
// The recording of measurement polls as CSV (RFC 4180, UTF-8, CRLF line
// ends), one line per channel per poll:
//
//   время,канал,устройство,состояние,Концентрация,...the ten captions in row order
//   2026-12-15T10:04:05.123+03:00,1,CH4,OK,"01,23",406,812,...
//   2026-12-15T10:04:06.127+03:00,1,CH4,Error,,,,,,,,,,
//
// The values are the texts the tables show. A failed poll leaves them empty
// and never repeats old values as if they were fresh.
//
// A spreadsheet in a locale whose decimal separator is ',' splits a line at
// ';', not at ',', and takes a file without a byte order mark for the
// system's 8-bit code page: such a CSV opens as one column under a garbled
// header. The spreadsheet form is therefore the same records separated by
// ';' when the decimal separator is ',' (by ',' otherwise), in a file that
// starts with the UTF-8 byte order mark.

#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorit {

// How the records are written out.
struct CsvForm {
  char separator;      // between the fields of a line
  bool byteOrderMark;  // the file starts with the UTF-8 byte order mark
};

// RFC 4180: ',' and no byte order mark.
inline constexpr CsvForm kRfc4180Csv{',', false};

// The form a spreadsheet opens in columns where the decimal separator is
// decimalSeparator (see above).
CsvForm SpreadsheetCsv(char decimalSeparator);

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The beginning of a recording: the byte order mark when the form has one,
// then the header line, CRLF included.
std::string MeasurementCsvHeader(CsvForm form = kRfc4180Csv);

// One poll of one channel, CRLF included. values holds the ten texts in row
// order when ok, and is ignored (the fields are left empty) when not.
std::string MeasurementCsvLine(std::chrono::system_clock::time_point time, int channel,
                               std::string_view device, bool ok,
                               std::span<const std::string> values, CsvForm form = kRfc4180Csv);

// One field as it stands in a line: quoted when it holds the separator, a
// quote or a line break, with each quote doubled.
std::string CsvField(std::string_view text, char separator = ',');

// The records of a CSV text, each a list of its fields unquoted. Takes CRLF
// and bare LF line ends; a last line without its line end still counts; a
// byte order mark at the start is skipped.
std::vector<std::vector<std::string>> ParseCsv(std::string_view text, char separator = ',');

// ISO 8601 in the machine's local time with its offset from UTC:
// "2026-12-15T10:04:05+03:00", or with milliseconds "2026-12-15T10:04:05.123+03:00".
std::string Iso8601Local(std::chrono::system_clock::time_point time, bool milliseconds);

}  // namespace zorit
