#pragma once
// What the CSV and JSON of the calibration records and of the bump tests
// share, so that a number or a field reads the same in both files.

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

}  // namespace zorit::export_format
