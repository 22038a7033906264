/*
 * Captions and values come from writing the export's CSV text and parsing it back, so no second
 * list of columns is kept here.
 */
#include "app/calibration/record_fields.h"

#include <QStringList>
#include <span>
#include <string>

#include "device/measurement_csv.h"
#include "records/record_export.h"

namespace zorit::ui {

std::vector<RecordField> RecordFields(const CalibrationRecord& record, char decimalSeparator) {
  // The record is viewed in place as a span of one; row 0 then holds captions, row 1 its values.
  const auto rows =
      ParseCsv(RecordsCsv(std::span<const CalibrationRecord>(&record, 1), decimalSeparator));
  std::vector<RecordField> fields;
  if (rows.size() < 2) {
    return fields;
  }
  // Stops at the shorter row: 20 captions and 19 values give 19 fields.
  for (std::size_t index = 0; index < rows[0].size() && index < rows[1].size(); ++index) {
    fields.push_back(
        {QString::fromStdString(rows[0][index]), QString::fromStdString(rows[1][index])});
  }
  return fields;
}

QStringList RecordCaptions() {
  QStringList captions;
  // Needs no record; the records window puts RecordFields' texts under these captions by index, so
  // both must keep one column order.
  const auto rows = ParseCsv(RecordsCsvHeader());
  if (!rows.empty()) {
    for (const std::string& caption : rows[0]) {
      captions << QString::fromStdString(caption);
    }
  }
  return captions;
}

}  // namespace zorit::ui
