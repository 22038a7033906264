#pragma once
// The two forms a CSV file is offered in by the panel's file dialogs: RFC
// 4180, and the one a spreadsheet opens in columns in the user's locale
// (device/measurement_csv.h). The recording and the records' export offer
// the same two, under the same names.

#include <QString>

#include "app/support/decimal_separator.h"
#include "device/measurement_csv.h"

namespace zorit::ui {

inline const QString kRfc4180CsvFilter = QStringLiteral("CSV (*.csv)");
inline const QString kSpreadsheetCsvFilter = QStringLiteral("CSV для электронных таблиц (*.csv)");

// Both, as a file dialog's filter list, RFC 4180 first.
inline QString CsvFilters() {
  return kRfc4180CsvFilter + QStringLiteral(";;") + kSpreadsheetCsvFilter;
}

// The form of the filter the technician chose; the spreadsheet's follows the
// decimal separator of the regional settings now.
inline CsvForm CsvFormChosen(const QString& filter) {
  return filter == kSpreadsheetCsvFilter ? SpreadsheetCsv(UserDecimalSeparator()) : kRfc4180Csv;
}

}  // namespace zorit::ui
