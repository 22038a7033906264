/*
 * Turns numbers, flags and optional values into the text and JSON that exports share. A double
 * goes through NumberText for either form, so CSV and JSON show the same seven digits.
 */
#include "records/export_format.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "device/measurement_csv.h"

namespace zorit::export_format {
namespace {

// Readings and concentrations come from singles: seven significant digits
// say all they hold, where a double's seventeen would show 1.2 as
// 1.2000000476837158.
constexpr const char* kNumberFormat = "%.7g";

}  // namespace

std::string NumberText(double value, char decimalSeparator) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, kNumberFormat, value);
  std::string text = buffer;
  std::replace(text.begin(), text.end(), '.', decimalSeparator);
  return text;
}

std::string OptionalText(const std::optional<double>& value, char decimalSeparator) {
  return value ? NumberText(*value, decimalSeparator) : std::string();
}

// The separator goes unused, as a whole number has none; it keeps the call the same as for a
// double.
std::string OptionalText(const std::optional<int>& value, char) {
  return value ? std::to_string(*value) : std::string();
}

double JsonNumber(double value) {
  // A single's 1.2 held as 1.2000000476837158 becomes the text "1.2" and is read back as the
  // double nearest 1.2.
  return std::strtod(NumberText(value, '.').c_str(), nullptr);
}

std::string YesNo(bool value) {
  return value ? "да" : "нет";
}

nlohmann::json OptionalJson(const std::optional<double>& value) {
  return value ? nlohmann::json(JsonNumber(*value)) : nlohmann::json(nullptr);
}

nlohmann::json OptionalJson(const std::optional<int>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json TextOrNull(const std::string& text) {
  return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

std::string CsvLine(std::span<const std::string> fields, char separator) {
  std::string line;
  for (const std::string& field : fields) {
    // Compares addresses, not texts, so an empty or repeated field still gets its separator.
    if (&field != fields.data()) line += separator;
    line += CsvField(field, separator);
  }
  line += kLineEnd;
  return line;
}

std::string JsonText(const nlohmann::json& value) {
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace zorit::export_format
