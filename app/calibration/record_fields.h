#pragma once
// A calibration record as the technician reads it: each field's caption and
// text, in the order and the form of the records' CSV export, so the result
// page, the history and the certificate say what the export says.

#include <QString>
#include <utility>
#include <vector>

#include "records/calibration_record.h"

namespace zorit::ui {

struct RecordField {
  QString caption;
  QString text;
};

std::vector<RecordField> RecordFields(const CalibrationRecord& record, char decimalSeparator);

// The captions alone, in the same order.
QStringList RecordCaptions();

}  // namespace zorit::ui
