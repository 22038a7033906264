/*
 * Saves a parameter table's texts as a JSON file and fills a table from such a file. Saving
 * gathers the rows in order and builds the whole JSON before opening the file; loading parses and
 * checks the whole file before touching the table. Both use the user's decimal separator, and file
 * errors leave as std::runtime_error with a message naming the file.
 */
#include "app/param_file_actions.h"

#include <QFile>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "app/decimal_separator.h"
#include "app/ui/value_list_editor.h"
#include "device/block_fields.h"
#include "device/measurement_csv.h"
#include "device/param_file.h"

namespace zorit::ui {
namespace {

// The "Название" row, whose text names the device in the file.
std::size_t NameRowIndex() {
  const auto rows = ParamRows();
  for (std::size_t index = 0; index < rows.size(); ++index) {
    if (rows[index].name == "Name") {
      return index;
    }
  }
  // One past the last index stands for "not found".
  return rows.size();
}

[[noreturn]] void Refuse(const QString& path, const QString& reason) {
  throw std::runtime_error(
      QStringLiteral("Файл %1 не загружен: %2").arg(path, reason).toStdString());
}

}  // namespace

void SaveParamTable(const ValueListEditor& grid, const QString& path) {
  ParamFile file;
  file.saved = Iso8601Local(std::chrono::system_clock::now(), false);
  // Grid rows count from 1 and texts from 0: row 1 becomes texts[0].
  for (int row = 1; row <= grid.RowCount(); ++row) {
    file.texts.push_back(grid.Value(row).toStdString());
  }
  const std::size_t nameRow = NameRowIndex();
  // An index beyond the table's rows leaves the device name unset instead of reading out of
  // bounds.
  if (nameRow < file.texts.size()) {
    file.device = file.texts[nameRow];
  }
  const std::string json = WriteParamFile(file, UserDecimalSeparator());
  QFile out(path);
  const auto size = static_cast<qint64>(json.size());
  // QFile buffers its writes, so a full disk may show only at the flush.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(json.data(), size) != size || !out.flush()) {
    throw std::runtime_error(QStringLiteral("Не удалось сохранить параметры в файл %1: %2")
                                 .arg(path, out.errorString())
                                 .toStdString());
  }
}

void LoadParamTable(ValueListEditor& grid, const QString& path) {
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) {
    Refuse(path, in.errorString());
  }
  const QByteArray json = in.readAll();
  ParamFile file;
  try {
    file = ReadParamFile(std::string_view(json.constData(), static_cast<std::size_t>(json.size())),
                         UserDecimalSeparator());
  } catch (const ParamFileError& error) {
    Refuse(path, QString::fromUtf8(error.what()));
  }
  // With this check ahead of the loop, a file of 14 texts for a table of 15 rows changes no row,
  // and the index below stays in range.
  if (static_cast<int>(file.texts.size()) != grid.RowCount()) {
    Refuse(path,
           QStringLiteral("строк %1, а в таблице %2").arg(file.texts.size()).arg(grid.RowCount()));
  }
  for (int row = 1; row <= grid.RowCount(); ++row) {
    grid.SetValue(row, QString::fromStdString(file.texts[static_cast<std::size_t>(row) - 1]));
  }
}

}  // namespace zorit::ui
