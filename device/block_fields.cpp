/*
 * Gives access to the field tables and converts between a field's registers and its text. Both
 * directions switch on the row's kind and take the register from the same row, so a text is read
 * from where it was stored. The number conversions themselves are done elsewhere.
 */
#include "device/block_fields.h"

#include <stdexcept>

#include "device/block_tables.h"
#include "device/text_conversions.h"

namespace zorit {

// The span views a table with static storage, so references to its rows stay valid for the whole
// run.
std::span<const FieldSpec> ParamRows() {
  return tables::kParamRows;
}

std::span<const FieldSpec> MeasRows() {
  return tables::kMeasRows;
}

std::string FieldText(ConstRegisterImage image, const FieldSpec& field, char decimalSeparator) {
  switch (field.kind) {
    case FieldKind::Int16:
      return Int16Text(GetInt16Field(image, field.reg));
    case FieldKind::Float32:
      return Float32Text(GetFloat32Field(image, field.reg), field.mask, decimalSeparator);
    case FieldKind::Text4:
      return GetText4Field(image, field.reg);
  }
  return {};
}

// Each conversion throws before anything is stored, so a refused text
// leaves the image as it was.
void StoreFieldText(RegisterImage image, const FieldSpec& field, std::string_view text,
                    char decimalSeparator) {
  switch (field.kind) {
    case FieldKind::Int16:
      PutInt16Field(image, field.reg, ParseInt16Text(text));
      return;
    case FieldKind::Float32:
      PutFloat32Field(image, field.reg, ParseFloat32Text(text, decimalSeparator));
      return;
    case FieldKind::Text4:
      PutText4Field(image, field.reg, text);
      return;
  }
}

// The index counts from zero, and the first row whose name matches exactly wins.
std::size_t RowOfField(std::span<const FieldSpec> rows, std::string_view name) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].name == name) return i;
  }
  throw std::out_of_range("no row shows the field " + std::string(name));
}

}  // namespace zorit
