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

#include "device/param_block.h"

namespace zorit {

inline constexpr std::string_view kParamFileFormat = "zorit-parameters";
inline constexpr int kParamFileVersion = 1;

struct ParamFile {
  std::string saved;               // ISO 8601 local time with its offset
  std::string device;              // the "Название" row's text
  std::vector<std::string> texts;  // the fifteen texts in row order, in the separator in use
};

// A parameter file is a few kilobytes. A reader refuses a larger one before
// reading it (a recording or /dev/zero given by mistake), so it never holds
// more than this in memory.
inline constexpr std::size_t kLargestParamFile = 1024 * 1024;

// Why a file was refused, in words a technician can act on, in the language
// of each program: `zorit` speaks English like the rest of its messages, the
// panel Russian. row() is the 1-based table row the complaint is about, or 0
// when it concerns the file; both messages then start with it ("row 5: ...",
// "строка 5: ...").
class ParamFileError : public std::runtime_error {
 public:
  ParamFileError(const std::string& english, const std::string& russian, std::size_t row = 0);
  std::size_t row() const { return row_; }
  // what() is the English message.
  const std::string& russian() const { return russian_; }

 private:
  std::size_t row_;
  std::string russian_;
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
// key out of order, a text that is not a string). The texts are not converted
// here: ParamFileImage does that.
ParamFile ReadParamFile(std::string_view json, char decimalSeparator);

// The block image the file's texts stand for, converted row by row as
// "Записать" converts a table's texts. Throws ParamFileError with the first
// row whose text does not convert, quoting the text as the file has it;
// std::invalid_argument unless file.texts holds exactly fifteen texts.
ParamImage ParamFileImage(const ParamFile& file, char decimalSeparator);

}  // namespace zorit
