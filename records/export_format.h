#pragma once
// What the CSV and JSON of the calibration records and of the bump tests
// share, so that a number or a field reads the same in both files.

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/measurement_csv.h"

namespace zorit::export_format {

inline constexpr std::string_view kLineEnd = "\r\n";

// A number of a record, with the decimal separator given.
std::string NumberText(double value, char decimalSeparator);
// Nothing: an empty field.
std::string OptionalText(const std::optional<double>& value, char decimalSeparator);
std::string OptionalText(const std::optional<int>& value, char decimalSeparator);
// The same number as JSON keeps it: the value of its text.
double JsonNumber(double value);
std::string YesNo(bool value);
// An optional number as JSON keeps it: null when not measured.
nlohmann::json OptionalJson(const std::optional<double>& value);
nlohmann::json OptionalJson(const std::optional<int>& value);
// An optional text: null when not given.
nlohmann::json TextOrNull(const std::string& text);
// The fields quoted where they need it, between separators, CR LF included.
std::string CsvLine(std::span<const std::string> fields, char separator);

// One column of a kind of record's CSV: its caption and its text for a
// record.
template <class Record>
struct CsvColumn {
  std::string_view caption;
  std::string (*text)(const Record&, char decimalSeparator);
};

template <class Record>
std::string CsvHeader(std::span<const CsvColumn<Record>> columns, char separator) {
  std::vector<std::string> captions;
  for (const CsvColumn<Record>& column : columns) captions.emplace_back(column.caption);
  return CsvLine(captions, separator);
}

template <class Record>
std::string CsvRow(std::span<const CsvColumn<Record>> columns, const Record& record,
                   char decimalSeparator, char separator) {
  std::vector<std::string> fields;
  for (const CsvColumn<Record>& column : columns) {
    fields.push_back(column.text(record, decimalSeparator));
  }
  return CsvLine(fields, separator);
}

// The header, then a row per record, in the form asked for.
template <class Record>
std::string CsvTable(std::span<const CsvColumn<Record>> columns, std::span<const Record> records,
                     char decimalSeparator, CsvForm form) {
  std::string text = form.byteOrderMark ? std::string(kUtf8ByteOrderMark) : std::string();
  text += CsvHeader(columns, form.separator);
  for (const Record& record : records) {
    text += CsvRow(columns, record, decimalSeparator, form.separator);
  }
  return text;
}

// A JSON value as the exports and zorit write it: indented, a text typed in
// another encoding shown replaced rather than failing the output, a line
// end last.
std::string JsonText(const nlohmann::json& value);

}  // namespace zorit::export_format
