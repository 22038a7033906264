/*
 * Reckons due dates from the last passed date and grades them against today. A record's time
 * enters through RecordDate, NextDue or NextBumpDue moves the date on, and StateOf and BumpStateOf
 * pass the result to Classify, whose answer the word functions put into Russian. No clock is read
 * and no state is kept: the caller supplies today.
 */
#include "records/due_dates.h"

#include <cstdio>

namespace zorit {

using namespace std::chrono;

year_month_day NextDue(year_month_day lastPassed, int months) {
  // Adding months carries into the year but leaves the day alone: 2026-08-31 plus 6 gives
  // 2027-02-31, which is not ok() and ends as 2027-02-28.
  const year_month_day shifted = lastPassed + std::chrono::months{months};
  if (shifted.ok()) return shifted;
  // Only the day can be out of range after whole months: 29 to 31 in a
  // shorter month.
  return year_month_day_last{shifted.year(), month_day_last{shifted.month()}};
}

int DaysUntil(year_month_day due, year_month_day today) {
  return static_cast<int>((sys_days{due} - sys_days{today}).count());
}

DueState Classify(year_month_day due, year_month_day today, int soonDays) {
  // With soonDays 30, -1 is overdue, 0 and 30 are due soon, and 31 is current.
  const int days = DaysUntil(due, today);
  if (days < 0) return DueState::kOverdue;
  if (days <= soonDays) return DueState::kDueSoon;
  return DueState::kCurrent;
}

std::optional<std::chrono::year_month_day> ParseIsoDate(std::string_view text) {
  // Checked first, so that the fixed offsets read below stay inside the text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto number = [&](std::size_t from, std::size_t length) -> std::optional<unsigned> {
    unsigned value = 0;
    for (std::size_t i = from; i < from + length; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
  };
  const auto year = number(0, 4);
  const auto month = number(5, 2);
  const auto day = number(8, 2);
  if (!year || !month || !day) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(*year)},
                                         std::chrono::month{*month}, std::chrono::day{*day}};
  // Refuses a day its month lacks: 2026-02-29 gives nothing, 2028-02-29 passes.
  if (!date.ok()) return std::nullopt;
  return date;
}

std::optional<year_month_day> RecordDate(std::string_view time) {
  // A longer text must end its date here, so "2026-12-151" is refused; a bare date of ten
  // characters passes.
  if (time.size() > 10 && time[10] != 'T' && time[10] != ' ') return std::nullopt;
  return ParseIsoDate(time.substr(0, 10));
}

std::string DateText(year_month_day date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

DueState StateOf(const DueEntry& entry, year_month_day today, int soonDays) {
  if (!entry.nextDue) return DueState::kOverdue;
  return Classify(*entry.nextDue, today, soonDays);
}

year_month_day NextBumpDue(year_month_day lastPassed, int days) {
  // Goes through sys_days because a year_month_day takes no days: 2026-01-31 plus 30 gives
  // 2026-03-02.
  return year_month_day{sys_days{lastPassed} + std::chrono::days{days}};
}

std::optional<DueState> BumpStateOf(const DueEntry& entry, year_month_day today, int soonDays) {
  if (entry.lastBumpFailed) return DueState::kOverdue;
  if (!entry.bumpDue) return std::nullopt;
  return Classify(*entry.bumpDue, today, soonDays);
}

namespace {

// The overdue word is passed in because its gender differs between a calibration and a bump test.
std::string DatedStateWords(DueState state, const char* overdue) {
  switch (state) {
    case DueState::kOverdue:
      return overdue;
    case DueState::kDueSoon:
      return "скоро";
    case DueState::kCurrent:
      break;
  }
  return "в срок";
}

}  // namespace

std::string CalibrationStateWords(const DueEntry& entry, DueState state) {
  // Comes before the state, since StateOf calls such a channel kOverdue and it would read
  // "просрочена".
  if (!entry.lastPassed) return "не калибровался";
  return DatedStateWords(state, "просрочена");
}

std::string BumpStateWords(const DueEntry& entry, std::optional<DueState> state) {
  // BumpStateOf reports a failure as kOverdue too, so it has to be told apart here first.
  if (entry.lastBumpFailed) return "не прошёл";
  if (!state) return "не проводился";
  return DatedStateWords(*state, "просрочен");
}

}  // namespace zorit
