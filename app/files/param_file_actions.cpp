#include "app/files/param_file_actions.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "app/files/file_failure.h"
#include "app/support/decimal_separator.h"
#include "app/widgets/value_list_editor.h"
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
  return rows.size();
}

[[noreturn]] void Refuse(const QString& path, const QString& reason) {
  throw std::runtime_error(QStringLiteral("Файл %1 не загружен: %2")
                               .arg(QDir::toNativeSeparators(path), reason)
                               .toStdString());
}

QString TooLarge() {
  return QStringLiteral("файл больше %1 МиБ — это не файл параметров")
      .arg(kLargestParamFile / (1024 * 1024));
}

// The whole file, refused before reading when it is larger than a parameter
// file can be; read only up to that size when its size is not known ahead (a
// device, a file still growing).
QByteArray WholeParamFile(const QString& path) {
  QFile in(path);
  if (in.size() > static_cast<qint64>(kLargestParamFile)) {
    Refuse(path, TooLarge());
  }
  if (!in.open(QIODevice::ReadOnly)) {
    Refuse(path, ReadFailureReason(in));
  }
  QByteArray text = in.read(static_cast<qint64>(kLargestParamFile) + 1);
  if (text.size() > static_cast<qsizetype>(kLargestParamFile)) {
    Refuse(path, TooLarge());
  }
  if (in.error() != QFileDevice::NoError) {
    Refuse(path, in.errorString());
  }
  return text;
}

}  // namespace

void SaveParamTable(const ValueListEditor& grid, const QString& path) {
  ParamFile file;
  file.saved = Iso8601Local(std::chrono::system_clock::now(), false);
  for (int row = 1; row <= grid.RowCount(); ++row) {
    file.texts.push_back(grid.Value(row).toStdString());
  }
  const std::size_t nameRow = NameRowIndex();
  if (nameRow < file.texts.size()) {
    file.device = file.texts[nameRow];
  }
  const std::string json = WriteParamFile(file, UserDecimalSeparator());
  QFile out(path);
  const auto size = static_cast<qint64>(json.size());
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(json.data(), size) != size || !out.flush()) {
    throw std::runtime_error(QStringLiteral("Не удалось сохранить параметры в файл %1: %2")
                                 .arg(QDir::toNativeSeparators(path), WriteFailureReason(out))
                                 .toStdString());
  }
}

void LoadParamTable(ValueListEditor& grid, const QString& path) {
  const QByteArray json = WholeParamFile(path);
  const char separator = UserDecimalSeparator();
  ParamFile file;
  try {
    file = ReadParamFile(std::string_view(json.constData(), static_cast<std::size_t>(json.size())),
                         separator);
    // Every text converted as "Записать" will convert it: a file that the
    // write would refuse is refused now, not once it has replaced the table.
    ParamFileImage(file, separator);
  } catch (const ParamFileError& error) {
    Refuse(path, QString::fromStdString(error.russian()));
  }
  if (static_cast<int>(file.texts.size()) != grid.RowCount()) {
    Refuse(path,
           QStringLiteral("строк %1, а в таблице %2").arg(file.texts.size()).arg(grid.RowCount()));
  }
  for (int row = 1; row <= grid.RowCount(); ++row) {
    grid.SetValue(row, QString::fromStdString(file.texts[static_cast<std::size_t>(row) - 1]));
  }
}

}  // namespace zorit::ui
