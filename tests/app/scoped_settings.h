#pragma once
// What a window test sets for the panel around it, put back when the test
// ends however it ends.

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QtGlobal>

namespace zorit::test {

// The default locale, as the user's regional settings, for as long as it
// lives; the one before comes back after.
class ScopedLocale {
 public:
  explicit ScopedLocale(const QLocale& locale) { QLocale::setDefault(locale); }
  ~ScopedLocale() { QLocale::setDefault(saved_); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  QLocale saved_;
};

// The panel keeps its calibration records in this file for as long as it
// lives: never in the user's own.
class ScopedRecordsFile {
 public:
  explicit ScopedRecordsFile(const QString& path) { qputenv("ZORIT_RECORDS", path.toUtf8()); }
  ~ScopedRecordsFile() { qunsetenv("ZORIT_RECORDS"); }
  ScopedRecordsFile(const ScopedRecordsFile&) = delete;
  ScopedRecordsFile& operator=(const ScopedRecordsFile&) = delete;
};

}  // namespace zorit::test
