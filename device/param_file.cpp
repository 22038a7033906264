#include "device/param_file.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <utility>

#include "device/block_fields.h"
#include "device/conversion_errors.h"

namespace zorit {
namespace {

// Ordered, so the file lists its members in the order written.
using json = nlohmann::ordered_json;

// A complaint in the words of both programs (see ParamFileError).
struct Complaint {
  std::string english;
  std::string russian;
};

[[noreturn]] void Refuse(const Complaint& complaint, std::size_t row = 0) {
  if (row == 0) throw ParamFileError(complaint.english, complaint.russian);
  const std::string number = std::to_string(row);
  throw ParamFileError("row " + number + ": " + complaint.english,
                       "строка " + number + ": " + complaint.russian, row);
}

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// Russian quotation marks.
std::string Guillemets(std::string_view text) {
  return "«" + std::string(text) + "»";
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

// The library's message without its "[json.exception.kind.nnn] " tag.
std::string LibraryMessage(const json::exception& error) {
  const std::string_view message = error.what();
  const auto tagEnd = message.find("] ");
  return std::string(tagEnd == std::string_view::npos ? message : message.substr(tagEnd + 2));
}

// The line and column (in characters, from 1) of the byte at the 1-based
// position the parser gives for its failure.
std::pair<std::size_t, std::size_t> LineAndColumn(std::string_view text, std::size_t position) {
  const std::size_t end = std::min(position == 0 ? 0 : position - 1, text.size());
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < end; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      ++line;
      column = 1;
    } else if ((byte & 0xC0) != 0x80) {  // not a continuation byte of UTF-8
      ++column;
    }
  }
  return {line, column};
}

Complaint NotJson(std::string_view text, const json::parse_error& error) {
  const std::string english = "not a JSON file (" + LibraryMessage(error) + ")";
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return {english, "файл пуст"};
  }
  const auto [line, column] = LineAndColumn(text, error.byte);
  return {english, "это не файл JSON: ошибка в строке " + std::to_string(line) + " файла, знак " +
                       std::to_string(column)};
}

// The library names the number it could not hold between quotes.
Complaint NumberTooLarge(const json::out_of_range& error) {
  const std::string message = LibraryMessage(error);
  const auto open = message.find('\'');
  const auto close = message.rfind('\'');
  const std::string number =
      open != std::string::npos && close > open ? message.substr(open + 1, close - open - 1) : "";
  return {"a number out of range (" + message + ")",
          number.empty() ? "слишком большое число" : "число " + number + " слишком велико"};
}

// Follows the parse event by event: which row of "rows" it is in, so a
// number the library cannot hold is refused with its row, and the members
// met in each object so far, so a member given twice is refused rather than
// the last one silently taken.
class ParseWatch {
 public:
  bool Event(int depth, json::parse_event_t event, const json& parsed) {
    using Event = json::parse_event_t;
    // Depth 1 holds the top object's members; the rows are the elements
    // of its "rows" list, at depth 2.
    if (inRows_ && depth == 2 &&
        (event == Event::object_start || event == Event::array_start || event == Event::value)) {
      ++row_;
    }
    switch (event) {
      case Event::object_start:
        members_.emplace_back();
        break;
      case Event::object_end:
        members_.pop_back();
        break;
      case Event::array_start:
        inRows_ = depth == 1 && lastTopMember_ == "rows";
        break;
      case Event::array_end:
        if (depth == 1) inRows_ = false;
        break;
      case Event::key: {
        const std::string name = parsed.get<std::string>();
        if (depth == 1) lastTopMember_ = name;
        if (!members_.empty()) {
          std::vector<std::string>& met = members_.back();
          if (std::find(met.begin(), met.end(), name) != met.end()) {
            Refuse({"the member \"" + name + "\" comes twice",
                    "поле " + Guillemets(name) + " повторяется"},
                   depth >= 3 && inRows_ ? row_ : 0);
          }
          met.push_back(name);
        }
        break;
      }
      case Event::value:
        break;
    }
    return true;
  }

  // The row the parse stopped in: the row being read, or, between two
  // elements of the list, the next one.
  std::size_t RowOfFailure() const {
    if (!inRows_) return 0;
    return members_.size() >= 2 ? row_ : row_ + 1;
  }

 private:
  std::vector<std::vector<std::string>> members_;  // per object open, outermost first
  std::string lastTopMember_;
  bool inRows_ = false;
  std::size_t row_ = 0;
};

json ParseJson(std::string_view text) {
  ParseWatch watch;
  try {
    return json::parse(text.begin(), text.end(),
                       [&watch](int depth, json::parse_event_t event, json& parsed) {
                         return watch.Event(depth, event, parsed);
                       });
  } catch (const json::parse_error& error) {
    Refuse(NotJson(text, error));
  } catch (const json::out_of_range& error) {
    // A number too large for a double.
    Refuse(NumberTooLarge(error), watch.RowOfFailure());
  } catch (const json::exception& error) {
    Refuse({LibraryMessage(error), "ошибка JSON (" + LibraryMessage(error) + ")"},
           watch.RowOfFailure());
  }
}

void CheckHeader(const json& document) {
  if (!document.is_object()) {
    Refuse({"not a parameter file: the JSON is not an object",
            "это не файл параметров: в нём не объект JSON"});
  }
  const auto format = document.find("format");
  if (format == document.end() || !format->is_string() || *format != kParamFileFormat) {
    Refuse({"not a parameter file: \"format\" is not \"" + std::string(kParamFileFormat) + "\"",
            "это не файл параметров: поле «format» не " + Guillemets(kParamFileFormat)});
  }
  const auto version = document.find("version");
  if (version == document.end() || !version->is_number_integer()) {
    Refuse({"the file gives no whole-number \"version\"", "в файле нет целого числа «version»"});
  }
  if (*version != kParamFileVersion) {
    const std::string supported = std::to_string(kParamFileVersion);
    Refuse({"version " + version->dump() + " of the parameter file is not supported (only " +
                supported + ")",
            "версия " + version->dump() + " файла параметров не поддерживается (только " +
                supported + ")"});
  }
}

std::string OptionalString(const json& document, const char* name) {
  const auto found = document.find(name);
  if (found == document.end()) return {};
  if (!found->is_string()) {
    Refuse(
        {std::string("\"") + name + "\" is not a text", "поле " + Guillemets(name) + " не текст"});
  }
  return found->get<std::string>();
}

struct FileRow {
  std::string key;
  std::string text;
};

FileRow RowAt(const json& entry, std::size_t row) {
  if (!entry.is_object())
    Refuse({"not a {\"key\", \"text\"} pair", "не пара {«key», «text»}"}, row);
  const auto key = entry.find("key");
  if (key == entry.end() || !key->is_string()) Refuse({"no \"key\" text", "нет текста «key»"}, row);
  const auto text = entry.find("text");
  if (text == entry.end() || !text->is_string()) {
    const std::string name = key->get<std::string>();
    Refuse({"the \"text\" of " + Quoted(name) + " is not a text",
            "«text» ключа " + Guillemets(name) + " не текст"},
           row);
  }
  return {key->get<std::string>(), text->get<std::string>()};
}

// Every key known and at most once, then none missing, then each in its own
// row: the first complaint names the fault a person made, not its symptom.
std::vector<FileRow> CheckedRows(const json& document) {
  const auto rowsEntry = document.find("rows");
  if (rowsEntry == document.end() || !rowsEntry->is_array()) {
    Refuse({"the file has no \"rows\" list", "в файле нет списка «rows»"});
  }
  const auto tableRows = ParamRows();

  std::vector<FileRow> rows;
  std::vector<bool> seen(tableRows.size(), false);
  for (std::size_t i = 0; i < rowsEntry->size(); ++i) {
    const std::size_t row = i + 1;
    FileRow fileRow = RowAt((*rowsEntry)[i], row);
    const auto tableRow = RowOfKey(fileRow.key);
    if (!tableRow) {
      Refuse({"unknown key " + Quoted(fileRow.key), "неизвестный ключ " + Guillemets(fileRow.key)},
             row);
    }
    if (seen[*tableRow]) {
      Refuse({"the key " + Quoted(fileRow.key) + " comes a second time",
              "ключ " + Guillemets(fileRow.key) + " повторяется"},
             row);
    }
    seen[*tableRow] = true;
    rows.push_back(std::move(fileRow));
  }
  for (std::size_t i = 0; i < tableRows.size(); ++i) {
    if (!seen[i]) {
      Refuse({"the key " + Quoted(tableRows[i].caption) + " is missing",
              "нет ключа " + Guillemets(tableRows[i].caption)},
             i + 1);
    }
  }
  for (std::size_t i = 0; i < tableRows.size(); ++i) {
    if (rows[i].key != tableRows[i].caption) {
      Refuse({"the key " + Quoted(rows[i].key) + " stands where " + Quoted(tableRows[i].caption) +
                  " belongs",
              "ключ " + Guillemets(rows[i].key) + " стоит на месте " +
                  Guillemets(tableRows[i].caption)},
             i + 1);
    }
  }
  return rows;
}

// The file checked as ReadParamFile says.
ParamFile ReadCheckedParamFile(std::string_view text, char decimalSeparator) {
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

// Why a row's text does not convert, quoting the text as the file has it.
// The English is the conversion's own message, as "Записать" shows it.
Complaint ConversionComplaint(const ConversionError& error, std::string_view fileText) {
  const std::string quoted = Guillemets(fileText);
  if (dynamic_cast<const IntegerRangeError*>(&error) != nullptr) {
    return {error.what(), quoted + " вне пределов -32768..65535"};
  }
  if (dynamic_cast<const IntegerConversionError*>(&error) != nullptr) {
    return {error.what(), quoted + " не целое число"};
  }
  if (dynamic_cast<const FloatOverflowError*>(&error) != nullptr) {
    return {error.what(), quoted + " вне пределов числа одинарной точности"};
  }
  if (dynamic_cast<const FloatConversionError*>(&error) != nullptr) {
    return {FloatConversionError(fileText).what(), quoted + " не число"};
  }
  return {error.what(), quoted + ": " + error.what()};
}

}  // namespace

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

ParamFileError::ParamFileError(const std::string& english, const std::string& russian,
                               std::size_t row)
    : std::runtime_error(english), row_(row), russian_(russian) {}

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
  try {
    return ReadCheckedParamFile(text, decimalSeparator);
  } catch (const json::exception& error) {
    // The checks leave the library nothing to throw; should it throw all the
    // same, the caller still gets a refusal, not an unknown exception.
    throw ParamFileError(LibraryMessage(error), "ошибка JSON (" + LibraryMessage(error) + ")");
  }
}

ParamImage ParamFileImage(const ParamFile& file, char decimalSeparator) {
  const auto tableRows = ParamRows();
  if (file.texts.size() != tableRows.size()) {
    throw std::invalid_argument("a parameter file holds exactly 15 texts");
  }
  std::size_t row = 0;
  try {
    return ParamImageFromTexts(std::span<const std::string, 15>(file.texts.data(), 15),
                               decimalSeparator, &row);
  } catch (const ConversionError& error) {
    const FieldSpec& field = tableRows[row - 1];
    const Complaint complaint =
        ConversionComplaint(error, FileText(field, file.texts[row - 1], decimalSeparator));
    const std::string number = std::to_string(row);
    throw ParamFileError(
        "row " + number + " " + Quoted(field.caption) + ": " + complaint.english,
        "строка " + number + " " + Guillemets(field.caption) + ": " + complaint.russian, row);
  }
}

}  // namespace zorit
