#pragma once
// Bump tests as CSV and JSON, the same for the panel and zorit, in the
// forms of the calibration records' (records/record_export.h): one CSV line
// a test with Russian captions, the curve left out, since a minute of polls
// does not fit a spreadsheet's cell; JSON with English keys, the curve in
// it as [[ms, reading or null], ...].

#include <span>
#include <string>

#include "device/measurement_csv.h"
#include "records/bump_record.h"

namespace zorit {

// The header and every test, in the form given.
std::string BumpsCsv(std::span<const BumpRecord> records, char decimalSeparator,
                     CsvForm form = kRfc4180Csv);

// The tests as a JSON array, indented, with a final line end.
std::string BumpsJson(std::span<const BumpRecord> records);

}  // namespace zorit
