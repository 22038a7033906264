#pragma once
// A channel's parameter table as a small JSON file, so one device's set can
// be reviewed, kept, and written to another device:
//
//   {
//     "format": "zorit-parameters",
//     "version": 1,
//     "saved": "2026-12-15T10:04:05+03:00",
//     "device": "CH4",
//     "rows": [ {"key": "Тип канала", "text": "1"}, ... the fifteen rows in table order ]
//   }
//
// The texts are the table's texts. Float rows are stored with '.' as their
// decimal separator whatever the locale, so a file carries between machines.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zorit {

inline constexpr std::string_view kParamFileFormat = "zorit-parameters";
inline constexpr int kParamFileVersion = 1;

struct ParamFile {
  std::string saved;               // ISO 8601 local time with its offset
  std::string device;              // the "Название" row's text
  std::vector<std::string> texts;  // the fifteen texts in row order, in the separator in use
};

// Why a file was refused, in words a technician can act on. row() is the
// 1-based table row the complaint is about, or 0 when it concerns the file.
class ParamFileError : public std::runtime_error {
 public:
  ParamFileError(const std::string& message, std::size_t row = 0);
  std::size_t row() const { return row_; }

 private:
  std::size_t row_;
};

// Exchanges the separator in use with '.', so a float text that converts
// under one separator converts under the other after the trip, and one that
// does not, still does not. The exchange is its own inverse: it turns a
// table's text into the file's and the file's back into the table's.
std::string ExchangeSeparators(std::string text, char decimalSeparator);

// The file's text, pretty-printed UTF-8 ending in a line break. Throws
// std::invalid_argument unless file.texts holds exactly fifteen texts.
std::string WriteParamFile(const ParamFile& file, char decimalSeparator);

// Throws ParamFileError, and nothing else, when the text is not JSON, holds a
// number too large for a double or a member twice in one object, is not a
// parameter file of this format and version, or its rows are not exactly the
// fifteen keys in table order (an unknown key, a key twice, a missing key, a
// key out of order, a text that is not a string). The texts are not converted: a text
// that would not convert is the caller's to refuse.
ParamFile ReadParamFile(std::string_view json, char decimalSeparator);

}  // namespace zorit
