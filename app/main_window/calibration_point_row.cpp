/*
 * Finds the calibration's point among the parameter rows and rewrites that one cell, from the
 * block or as empty text.
 */
#include "app/main_window/calibration_point_row.h"

#include <QString>
#include <cstddef>

#include "app/support/decimal_separator.h"
#include "app/widgets/value_list_editor.h"
#include "device/block_fields.h"

namespace zorit::ui {

void ShowCalibrationPoint(ValueListEditor& grid, const Calibration& calibration,
                          const std::optional<ParamImage>& block) {
  const std::size_t index = RowOfField(ParamRows(), calibration.pointField);
  // The grid counts its rows from 1: index 0 is row 1.
  const int row = static_cast<int>(index) + 1;
  if (!block) {
    grid.SetValue(row, QString());
    return;
  }
  grid.SetValue(
      row, QString::fromStdString(FieldText(*block, ParamRows()[index], UserDecimalSeparator())));
}

}  // namespace zorit::ui
