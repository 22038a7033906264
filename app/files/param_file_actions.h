#pragma once
// A channel's parameter table to and from a small JSON file, so one device's
// set can be reviewed and then written to another with "Записать". Loading
// only fills the table; nothing goes to the device.

#include <QString>

namespace zorit::ui {

class ValueListEditor;

// Writes the table's fifteen texts with their keys, the date and the device
// name. Throws with a clear message when the file cannot be written.
void SaveParamTable(const ValueListEditor& grid, const QString& path);

// Puts the file's fifteen texts into the table. A file that cannot be read,
// is larger than a parameter file can be, does not parse, holds unknown keys,
// the wrong number of rows or a text that "Записать" would refuse throws
// with the file's name, the row and the reason, before the table changes.
void LoadParamTable(ValueListEditor& grid, const QString& path);

}  // namespace zorit::ui
