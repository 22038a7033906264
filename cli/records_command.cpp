// records: the calibration records kept, newest first, as a table to read,
// CSV or JSON; with --bumps the bump tests the same way; or, with --due, the
// channels to calibrate or bump-test soon.

#include <nlohmann/json.hpp>
#include <ostream>

#include "calibration_checks/calibration_checks.h"
#include "cli/checked_output.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/records_file.h"
#include "device/measurement_csv.h"
#include "device/text_conversions.h"
#include "records/bump_export.h"
#include "records/due_dates.h"
#include "records/export_format.h"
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

// One line a test, what it was judged by; the curve only in the JSON.
void PrintBumpTable(const std::vector<BumpRecord>& records, char decimalSeparator,
                    std::ostream& out) {
  out << "время\tтег\tканал\tустройство\tгаз\tфон\tпик\tt50, с\tt90, с\tдо тревоги, с"
         "\tвосстановление, с\tрезультат\tпричина\n";
  const auto number = [&](const std::optional<double>& value) {
    return Number(value, decimalSeparator);
  };
  for (const BumpRecord& r : records) {
    out << r.time << '\t' << Cell(r.tag) << '\t' << r.channel << '\t' << Cell(r.channelName) << '\t'
        << number(r.gasConcentration) << '\t' << number(r.baseline) << '\t' << number(r.peak)
        << '\t' << number(r.t50) << '\t' << number(r.t90) << '\t' << number(r.alarm) << '\t'
        << number(r.recovery) << '\t' << BumpResultText(r) << '\t' << Cell(r.reason) << '\n';
    ThrowIfNotWritten(out, kStandardOutputName);
  }
}

// A channel in the list of those due, judged against today: its
// calibration, and its bump tests when it ever passed one.
struct Due {
  DueEntry entry;
  DueState state;
  std::optional<DueState> bump;
};

// The state for programs, the calibration's and the bump test's alike;
// nothing: the channel never passed one.
std::string StateCode(const std::optional<DueState>& state) {
  if (!state) return "never";
  switch (*state) {
    case DueState::kOverdue:
      return "overdue";
    case DueState::kDueSoon:
      return "soon";
    case DueState::kCurrent:
      break;
  }
  return "current";
}

std::string OptionalDate(const std::optional<std::chrono::year_month_day>& date) {
  return date ? DateText(*date) : std::string();
}

std::vector<std::string> DueCaptions() {
  return {"состояние",     "тег",  "канал", "устройство", "последняя калибровка",
          "интервал, мес", "срок", "дней",  "бамп-тест",  "срок бамп-теста"};
}

std::vector<std::string> DueFields(const Due& due, std::chrono::year_month_day today) {
  const DueEntry& e = due.entry;
  return {CalibrationStateWords(due.entry, due.state),
          e.tag,
          std::to_string(e.channel),
          e.channelName,
          OptionalDate(e.lastPassed),
          std::to_string(e.intervalMonths),
          OptionalDate(e.nextDue),
          e.nextDue ? std::to_string(DaysUntil(*e.nextDue, today)) : std::string(),
          BumpStateWords(due.entry, due.bump),
          OptionalDate(e.bumpDue)};
}

void PrintDue(const std::vector<Due>& list, const RecordsOptions& options,
              std::chrono::year_month_day today, std::ostream& out) {
  if (options.json) {
    nlohmann::json array = nlohmann::json::array();
    for (const Due& due : list) {
      const DueEntry& e = due.entry;
      const auto date = [](const std::optional<std::chrono::year_month_day>& d) {
        return d ? nlohmann::json(DateText(*d)) : nlohmann::json(nullptr);
      };
      array.push_back(
          {{"state", StateCode(due.entry.lastPassed ? std::optional(due.state) : std::nullopt)},
           {"tag", e.tag},
           {"channel", e.channel},
           {"channel_name", e.channelName},
           {"last_passed", date(e.lastPassed)},
           {"interval_months", e.intervalMonths},
           {"next_due", date(e.nextDue)},
           {"days_left",
            e.nextDue ? nlohmann::json(DaysUntil(*e.nextDue, today)) : nlohmann::json(nullptr)},
           {"bump_state", StateCode(due.bump)},
           {"last_bump", date(e.lastBump)},
           {"last_bump_failed", e.lastBumpFailed},
           {"bump_interval_days",
            e.bumpIntervalDays > 0 ? nlohmann::json(e.bumpIntervalDays) : nlohmann::json(nullptr)},
           {"bump_due", date(e.bumpDue)},
           {"bump_days_left",
            e.bumpDue ? nlohmann::json(DaysUntil(*e.bumpDue, today)) : nlohmann::json(nullptr)}});
    }
    out << export_format::JsonText(array);
    return;
  }
  const auto line = [&](const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) out << (options.csv ? "," : "\t");
      out << (options.csv ? CsvField(fields[i]) : Cell(fields[i]));
    }
    out << (options.csv ? "\r\n" : "\n");
    ThrowIfNotWritten(out, kStandardOutputName);
  };
  line(DueCaptions());
  for (const Due& due : list) line(DueFields(due, today));
}

int RunDue(const RecordStore& store, const RecordsOptions& options, std::ostream& out) {
  const std::chrono::year_month_day today = options.today ? *options.today : LocalToday();
  std::vector<Due> list;
  bool overdue = false;
  for (DueEntry& entry : store.DueList()) {
    if (options.tag && entry.tag != *options.tag) continue;
    if (options.channel && entry.channel != *options.channel) continue;
    const DueState state = StateOf(entry, today, options.withinDays);
    // A bump test late is as much a cause for the cron job's mail as a
    // calibration late: the sensor may no longer see gas. A channel never
    // bump-tested has no plan of them to be late for.
    const std::optional<DueState> bump =
        BumpStateOf(entry, today, BumpSoonDays(options.withinDays));
    const bool bumpCurrent = !bump || *bump == DueState::kCurrent;
    if (state == DueState::kCurrent && bumpCurrent) continue;
    overdue = overdue || state == DueState::kOverdue || bump == DueState::kOverdue;
    list.push_back({std::move(entry), state, bump});
  }
  PrintDue(list, options, today, out);
  FlushChecked(out, kStandardOutputName);
  return overdue ? kOverdue : kDone;
}

}  // namespace

int RunRecords(const RecordsOptions& options, char decimalSeparator, std::ostream& out) {
  const auto store = OpenRecords(options.recordsFile, RecordAccess::kRead);
  if (options.due) return RunDue(*store, options, out);
  if (options.bumps) {
    const std::vector<BumpRecord> bumps =
        store->ListBumps({.tag = options.tag, .channel = options.channel});
    if (options.json) {
      out << BumpsJson(bumps);
    } else if (options.csv) {
      out << BumpsCsv(bumps, decimalSeparator);
    } else {
      PrintBumpTable(bumps, decimalSeparator, out);
    }
    FlushChecked(out, kStandardOutputName);
    return kDone;
  }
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
