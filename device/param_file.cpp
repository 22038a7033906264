#include "device/param_file.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>

#include "device/block_fields.h"

namespace zorit {
namespace {

// Ordered, so the file lists its members in the order written.
using json = nlohmann::ordered_json;

std::string RowPrefix(std::size_t row) {
  return row == 0 ? std::string() : "row " + std::to_string(row) + ": ";
}

[[noreturn]] void Refuse(const std::string& complaint, std::size_t row = 0) {
  throw ParamFileError(RowPrefix(row) + complaint, row);
}

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// Exchanges the separator in use with '.', so a float text that converts
// under one separator converts under the other after the trip, and one that
// does not, still does not. The exchange is its own inverse.
std::string ExchangeSeparators(std::string text, char decimalSeparator) {
  if (decimalSeparator == '.') return text;
  for (char& c : text) {
    if (c == decimalSeparator) {
      c = '.';
    } else if (c == '.') {
      c = decimalSeparator;
    }
  }
  return text;
}

std::string FileText(const FieldSpec& row, std::string text, char decimalSeparator) {
  return row.kind == FieldKind::Float32 ? ExchangeSeparators(std::move(text), decimalSeparator)
                                        : text;
}

std::optional<std::size_t> RowOfKey(std::string_view key) {
  const auto rows = ParamRows();
  const auto found = std::find_if(rows.begin(), rows.end(),
                                  [&](const FieldSpec& row) { return row.caption == key; });
  if (found == rows.end()) return std::nullopt;
  return static_cast<std::size_t>(found - rows.begin());
}

json ParseJson(std::string_view text) {
  try {
    return json::parse(text.begin(), text.end());
  } catch (const json::parse_error& error) {
    Refuse("not a JSON file (" + std::string(error.what()) + ")");
  }
}

void CheckHeader(const json& document) {
  if (!document.is_object()) Refuse("not a parameter file: the JSON is not an object");
  const auto format = document.find("format");
  if (format == document.end() || !format->is_string() || *format != kParamFileFormat) {
    Refuse("not a parameter file: \"format\" is not \"" + std::string(kParamFileFormat) + "\"");
  }
  const auto version = document.find("version");
  if (version == document.end() || !version->is_number_integer()) {
    Refuse("the file gives no whole-number \"version\"");
  }
  if (*version != kParamFileVersion) {
    Refuse("version " + version->dump() + " of the parameter file is not supported (only " +
           std::to_string(kParamFileVersion) + ")");
  }
}

std::string OptionalString(const json& document, const char* name) {
  const auto found = document.find(name);
  if (found == document.end()) return {};
  if (!found->is_string()) Refuse(std::string("\"") + name + "\" is not a text");
  return found->get<std::string>();
}

struct FileRow {
  std::string key;
  std::string text;
};

FileRow RowAt(const json& entry, std::size_t row) {
  if (!entry.is_object()) Refuse("not a {\"key\", \"text\"} pair", row);
  const auto key = entry.find("key");
  if (key == entry.end() || !key->is_string()) Refuse("no \"key\" text", row);
  const auto text = entry.find("text");
  if (text == entry.end() || !text->is_string()) {
    Refuse("the \"text\" of " + Quoted(key->get<std::string>()) + " is not a text", row);
  }
  return {key->get<std::string>(), text->get<std::string>()};
}

// Every key known and at most once, then none missing, then each in its own
// row: the first complaint names the fault a person made, not its symptom.
std::vector<FileRow> CheckedRows(const json& document) {
  const auto rowsEntry = document.find("rows");
  if (rowsEntry == document.end() || !rowsEntry->is_array())
    Refuse("the file has no \"rows\" list");
  const auto tableRows = ParamRows();

  std::vector<FileRow> rows;
  std::vector<bool> seen(tableRows.size(), false);
  for (std::size_t i = 0; i < rowsEntry->size(); ++i) {
    const std::size_t row = i + 1;
    FileRow fileRow = RowAt((*rowsEntry)[i], row);
    const auto tableRow = RowOfKey(fileRow.key);
    if (!tableRow) Refuse("unknown key " + Quoted(fileRow.key), row);
    if (seen[*tableRow]) Refuse("the key " + Quoted(fileRow.key) + " comes a second time", row);
    seen[*tableRow] = true;
    rows.push_back(std::move(fileRow));
  }
  for (std::size_t i = 0; i < tableRows.size(); ++i) {
    if (!seen[i]) Refuse("the key " + Quoted(tableRows[i].caption) + " is missing", i + 1);
  }
  for (std::size_t i = 0; i < tableRows.size(); ++i) {
    if (rows[i].key != tableRows[i].caption) {
      Refuse("the key " + Quoted(rows[i].key) + " stands where " + Quoted(tableRows[i].caption) +
                 " belongs",
             i + 1);
    }
  }
  return rows;
}

}  // namespace

ParamFileError::ParamFileError(const std::string& message, std::size_t row)
    : std::runtime_error(message), row_(row) {}

std::string WriteParamFile(const ParamFile& file, char decimalSeparator) {
  const auto tableRows = ParamRows();
  if (file.texts.size() != tableRows.size()) {
    throw std::invalid_argument("a parameter file holds exactly 15 texts");
  }
  json rows = json::array();
  for (std::size_t i = 0; i < tableRows.size(); ++i) {
    rows.push_back({{"key", tableRows[i].caption},
                    {"text", FileText(tableRows[i], file.texts[i], decimalSeparator)}});
  }
  const json document = {{"format", kParamFileFormat},
                         {"version", kParamFileVersion},
                         {"saved", file.saved},
                         {"device", file.device},
                         {"rows", std::move(rows)}};
  // A text typed into the table that is not valid UTF-8 is kept readable
  // rather than refused.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

ParamFile ReadParamFile(std::string_view text, char decimalSeparator) {
  const json document = ParseJson(text);
  CheckHeader(document);
  ParamFile file;
  file.saved = OptionalString(document, "saved");
  file.device = OptionalString(document, "device");
  const auto tableRows = ParamRows();
  std::vector<FileRow> rows = CheckedRows(document);
  for (std::size_t i = 0; i < tableRows.size(); ++i) {
    file.texts.push_back(FileText(tableRows[i], std::move(rows[i].text), decimalSeparator));
  }
  return file;
}

}  // namespace zorit
