#pragma once
// Moving a block's texts between the device code (UTF-8 std::string, rows
// counted from 0) and a table (QString, rows counted from 1 as the technician
// reads them).

#include <QString>
#include <array>
#include <cstddef>
#include <string>

#include "app/widgets/value_list_editor.h"

namespace zorit::ui {

// Writes texts[0] into row 1, texts[1] into row 2, and so on.
template <std::size_t N>
void SetRowValues(ValueListEditor& grid, const std::array<std::string, N>& texts) {
  for (std::size_t index = 0; index < N; ++index) {
    grid.SetValue(static_cast<int>(index) + 1, QString::fromStdString(texts[index]));
  }
}

// The values of rows 1 to N as typed, an open cell editor's text included.
template <std::size_t N>
std::array<std::string, N> RowValues(const ValueListEditor& grid) {
  std::array<std::string, N> texts;
  for (std::size_t index = 0; index < N; ++index) {
    texts[index] = grid.Value(static_cast<int>(index) + 1).toStdString();
  }
  return texts;
}

}  // namespace zorit::ui
