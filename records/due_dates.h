#pragma once
// When a device's channel is due for calibration again: the calendar
// arithmetic and the judgement against today, kept apart from the store so
// the panel, zorit and the tests reckon every date the same way. No I/O.
//
// Dates are the local dates the records carry: a step recorded at
// "2026-12-15T10:04:05+03:00" was taken on 2026-12-15 where it was taken,
// whatever the zone of the machine that reads it later.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zorit {

// The next calibration is due this many months after the last passed one,
// on the same day of the month, or on the month's last day where it has no
// such day (a calibration on 31 August is due on the last day of February).
std::chrono::year_month_day NextDue(std::chrono::year_month_day lastPassed, int months);

enum class DueState {
  kOverdue,  // the due date has passed
  kDueSoon,  // due today or within the days given
  kCurrent,  // due later than that
};

// due against today: overdue once the due day is over, due soon from
// soonDays before it through the day itself.
DueState Classify(std::chrono::year_month_day due, std::chrono::year_month_day today, int soonDays);

// "YYYY-MM-DD" as a date; nothing for any other text or an impossible date.
std::optional<std::chrono::year_month_day> ParseIsoDate(std::string_view text);

// The date part of a record's time ("2026-12-15T10:04:05+03:00" →
// 2026-12-15); nothing for a text that does not start with a valid date.
std::optional<std::chrono::year_month_day> RecordDate(std::string_view time);

// "YYYY-MM-DD".
std::string DateText(std::chrono::year_month_day date);

// The days from today to due: negative once it has passed.
int DaysUntil(std::chrono::year_month_day due, std::chrono::year_month_day today);

// The calibration state of one channel of one device, as the store finds it.
struct DueEntry {
  std::string tag;
  int channel = 1;
  std::string channelName;  // as the newest record of the channel has it
  // The date of the newest passed calibration of any kind; nothing when the
  // channel never passed one, which makes it overdue.
  std::optional<std::chrono::year_month_day> lastPassed;
  int intervalMonths = 0;                              // the tag's, as its newest record has it
  std::optional<std::chrono::year_month_day> nextDue;  // nothing without lastPassed
  // The date of the newest passed bump test; nothing when it never passed
  // one (or was never bump-tested: a plant may not bump-test at all).
  std::optional<std::chrono::year_month_day> lastBump = std::nullopt;
  int bumpIntervalDays = 0;  // the tag's, as its newest bump test has it
  std::optional<std::chrono::year_month_day> bumpDue = std::nullopt;  // nothing without lastBump
  // The newest bump test that ran to its verdict failed: the sensor may not
  // see its gas, so the channel is due a bump test (or a calibration) at
  // once, whatever an older pass would give.
  bool lastBumpFailed = false;

  bool operator==(const DueEntry&) const = default;
};

// The entry judged against today (a channel never calibrated is overdue).
DueState StateOf(const DueEntry& entry, std::chrono::year_month_day today, int soonDays);

// Bump tests come monthly: a calibration's month of notice would call every
// one of them due soon the day after it passed, so a bump is due soon
// within a week (or the shorter window asked for).
inline constexpr int kBumpSoonDays = 7;
inline int BumpSoonDays(int soonDays) {
  return soonDays < kBumpSoonDays ? soonDays : kBumpSoonDays;
}

// The next bump test is due this many days after the last passed one.
std::chrono::year_month_day NextBumpDue(std::chrono::year_month_day lastPassed, int days);
// The entry's bump tests judged against today: overdue when the newest one
// failed; nothing for a channel that never passed nor failed one, which is
// no plan of bump tests to be late for.
std::optional<DueState> BumpStateOf(const DueEntry& entry, std::chrono::year_month_day today,
                                    int soonDays);

// The states as the due lists say them, zorit's and the records window's:
// "просрочена", "скоро", "в срок", or "не калибровался" for a channel that
// never passed a calibration (overdue, but with no date to go by); and
// "просрочен", "скоро", "в срок", "не прошёл" when the newest bump test
// failed, or "не проводился".
std::string CalibrationStateWords(const DueEntry& entry, DueState state);
std::string BumpStateWords(const DueEntry& entry, std::optional<DueState> state);

}  // namespace zorit
