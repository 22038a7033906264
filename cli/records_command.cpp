// records: the calibration records kept, newest first, as a table to read,
// CSV or JSON.

#include <ostream>

#include "cli/checked_output.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/records_file.h"
#include "device/text_conversions.h"
#include "records/record_export.h"

namespace zorit::cli {
namespace {

std::string Number(const std::optional<double>& value, char decimalSeparator) {
  return value ? Float32Text(static_cast<float>(*value), "0.00", decimalSeparator) : "";
}

std::string Point(const std::optional<int>& counts) {
  return counts ? std::to_string(*counts) : "";
}

// A text in one cell of a tab-separated line.
std::string Cell(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// One line a record with what a technician looks for first; the CSV and
// JSON carry every field.
void PrintTable(const std::vector<CalibrationRecord>& records, char decimalSeparator,
                std::ostream& out) {
  out << "время\tтег\tканал\tустройство\tкалибровка\tгаз\tдо\tточка до\tточка после\tпосле"
         "\tрезультат\tпричина\n";
  for (const CalibrationRecord& r : records) {
    out << r.time << '\t' << Cell(r.tag) << '\t' << r.channel << '\t' << Cell(r.channelName) << '\t'
        << r.kind << '\t' << Number(r.gasConcentration, decimalSeparator) << '\t'
        << Number(r.asFound, decimalSeparator) << '\t' << Point(r.pointBefore) << '\t'
        << Point(r.pointAfter) << '\t' << Number(r.asLeft, decimalSeparator) << '\t'
        << ResultText(r) << '\t' << Cell(r.reason) << '\n';
    ThrowIfNotWritten(out, kStandardOutputName);
  }
}

}  // namespace

int RunRecords(const RecordsOptions& options, char decimalSeparator, std::ostream& out) {
  const auto store = OpenRecords(options.recordsFile, RecordAccess::kRead);
  const std::vector<CalibrationRecord> records =
      store->List({.tag = options.tag, .channel = options.channel});
  if (options.json) {
    out << RecordsJson(records);
  } else if (options.csv) {
    out << RecordsCsv(records, decimalSeparator);
  } else {
    PrintTable(records, decimalSeparator, out);
  }
  FlushChecked(out, kStandardOutputName);
  return kDone;
}

}  // namespace zorit::cli
