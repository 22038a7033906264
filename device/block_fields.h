#pragma once
// One description of every field of both blocks. It drives decoding,
// encoding and the rows of the window's tables, so a field's register, kind
// and text form are written down in exactly one place.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "device/register_image.h"

namespace zorit {

enum class FieldKind { Int16, Float32, Text4 };

struct FieldSpec {
  unsigned reg;  // first register within the block
  FieldKind kind;
  std::string_view name;     // the field's name, e.g. "MeasPeriod"
  std::string_view caption;  // the table row's key, UTF-8
  std::string_view mask;     // digit mask of a Float32 field ("00.0", "00.00"); empty otherwise
};

// The fifteen rows of a parameter table, in row order (row 1 first). The
// command registers 16 to 18 have no row.
std::span<const FieldSpec> ParamRows();

// The ten rows of a measurement table, in row order. Rows 2 and 3 cross over
// against the register order: row 2 is register 3, row 3 is register 2.
std::span<const FieldSpec> MeasRows();

// The index of the row showing the named field (for example "Name"); throws
// std::out_of_range when no row shows it.
std::size_t RowOfField(std::span<const FieldSpec> rows, std::string_view name);

// The field's text as a table shows it: decimal, masked float or the name.
// Never fails: a signalling NaN shows as "NAN", like a quiet one.
std::string FieldText(ConstRegisterImage image, const FieldSpec& field, char decimalSeparator);

// Converts a table text and stores it at the field. Throws a ConversionError
// and leaves the image untouched when the text does not convert.
void StoreFieldText(RegisterImage image, const FieldSpec& field, std::string_view text,
                    char decimalSeparator);

}  // namespace zorit
