#pragma once
// Calibration records as CSV and JSON, the same for the panel and zorit.
//
// CSV follows the measurement CSV (device/measurement_csv.h): RFC 4180,
// UTF-8, CR LF line ends, a header line of Russian captions, numbers with
// the given decimal separator (quoted where it is a comma), an empty field
// for a value not measured. JSON is an array of objects with English keys,
// numbers as numbers and null for a value not given.

#include <span>
#include <string>
#include <vector>

#include "device/measurement_csv.h"
#include "records/calibration_record.h"

namespace zorit {

// The header line, CR LF included; separator between the fields.
std::string RecordsCsvHeader(char separator = ',');
// One record, CR LF included.
std::string RecordCsvLine(const CalibrationRecord& record, char decimalSeparator,
                          char separator = ',');
// The header and every record, in the form given: RFC 4180, or the one a
// spreadsheet opens in columns (SpreadsheetCsv: its separator, after the
// byte order mark), the same form as the measurement CSV's.
std::string RecordsCsv(std::span<const CalibrationRecord> records, char decimalSeparator,
                       CsvForm form = kRfc4180Csv);

// The records as a JSON array, indented, with a final line end.
std::string RecordsJson(std::span<const CalibrationRecord> records);
// Back from that text; throws std::runtime_error for a text that is not one.
std::vector<CalibrationRecord> RecordsFromJson(const std::string& text);

}  // namespace zorit
