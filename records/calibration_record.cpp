/*
 * Finds the Russian words for a record's kind or grade by a linear search through one of two small
 * constant tables.
 */
#include "records/calibration_record.h"

#include <array>
#include <utility>

namespace zorit {
namespace {

using Words = std::pair<std::string_view, std::string_view>;

constexpr std::array<Words, 3> kKindWords = {{
    {"zero", "ноль"},
    {"value", "по значению"},
    {"value2", "по значению 2"},
}};

constexpr std::array<Words, 4> kGradeWords = {{
    {"first", "первая калибровка"},
    {"good", "Хорошо"},
    {"fair", "Удовлетворительно"},
    {"replace", "Заменить датчик"},
}};

// N is deduced from the table passed, so tables of three and four rows share one search. The
// result is a string of its own and does not depend on key staying alive.
template <std::size_t N>
std::string WordsFor(const std::array<Words, N>& table, std::string_view key) {
  for (const auto& [known, words] : table) {
    if (known == key) return std::string(words);
  }
  return std::string(key);
}

}  // namespace

std::string KindWords(std::string_view kind) {
  return WordsFor(kKindWords, kind);
}

std::string GradeWords(std::string_view grade) {
  return WordsFor(kGradeWords, grade);
}

}  // namespace zorit
