/*
 * Works out the cause by examining the file system after the failure. The first check that fits
 * decides the answer, so their order matters.
 */
#include "app/files/file_failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zorit::ui {

QString ReadFailureReason(const QFile& file) {
  const QFileInfo info(file.fileName());
  // A missing file is not readable either, so this must come before the permission check.
  if (!info.exists()) {
    return QStringLiteral("файл не найден");
  }
  if (info.isDir()) {
    return QStringLiteral("это папка, а не файл");
  }
  if (!info.isReadable()) {
    return QStringLiteral("нет прав на чтение файла");
  }
  return file.errorString();
}

QString WriteFailureReason(const QFile& file) {
  // Qt tells a full disk apart from the other failures of a write.
  if (file.error() == QFileDevice::ResourceError) {
    return QStringLiteral("на диске нет места");
  }
  const QFileInfo info(file.fileName());
  const QFileInfo folder(info.absolutePath());
  if (info.isDir()) {
    return QStringLiteral("это папка, а не файл");
  }
  if (!folder.isDir()) {
    return QStringLiteral("папка %1 не найдена").arg(QDir::toNativeSeparators(folder.filePath()));
  }
  // An existing file needs its own write permission; a new one needs its folder's.
  if (info.exists() ? !info.isWritable() : !folder.isWritable()) {
    return QStringLiteral("нет прав на запись");
  }
  return file.errorString();
}

}  // namespace zorit::ui
