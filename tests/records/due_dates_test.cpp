// When a channel is due again: months added on the calendar with the day
// kept to the month's end, the three states against today at their edge
// days, and the date a record's time names.

#include "records/due_dates.h"

#include <gtest/gtest.h>

#include <string>

namespace zorit {
namespace {

using namespace std::chrono;

year_month_day Date(int y, unsigned m, unsigned d) {
  return {year{y}, month{m}, day{d}};
}

TEST(NextDue, MonthsOnTheCalendarWithTheDayKeptToTheMonthsEnd) {
  struct Case {
    year_month_day last;
    int months;
    year_month_day due;
  };
  const Case cases[] = {
      {Date(2026, 12, 15), 6, Date(2027, 6, 15)},    // across the year's end
      {Date(2026, 8, 31), 6, Date(2027, 2, 28)},     // February of a common year
      {Date(2027, 8, 31), 6, Date(2028, 2, 29)},     // a leap year's February
      {Date(2028, 2, 29), 12, Date(2029, 2, 28)},    // a leap day, a year on
      {Date(2028, 2, 29), 48, Date(2032, 2, 29)},    // to the next leap day
      {Date(2026, 3, 31), 1, Date(2026, 4, 30)},     // a 30-day month
      {Date(2026, 1, 30), 1, Date(2026, 2, 28)},     // 30 has no February either
      {Date(2026, 2, 28), 6, Date(2026, 8, 28)},     // a month's end that is no 31st stays
      {Date(2026, 7, 31), 6, Date(2027, 1, 31)},     // January has a 31st
      {Date(2026, 12, 31), 12, Date(2027, 12, 31)},  // the year's last day
      {Date(2026, 6, 15), 0, Date(2026, 6, 15)},    {Date(2026, 5, 31), 18, Date(2027, 11, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DateText(c.last) + " + " + std::to_string(c.months));
    EXPECT_EQ(NextDue(c.last, c.months), c.due) << DateText(NextDue(c.last, c.months));
  }
}

TEST(Classify, OverdueOnceTheDayIsOverDueSoonThroughTheDaysGiven) {
  struct Case {
    year_month_day due;
    year_month_day today;
    int soonDays;
    DueState state;
  };
  const Case cases[] = {
      {Date(2026, 12, 14), Date(2026, 12, 15), 30, DueState::kOverdue},  // yesterday
      {Date(2025, 12, 31), Date(2026, 1, 1), 30, DueState::kOverdue},    // across the year
      {Date(2026, 12, 15), Date(2026, 12, 15), 30, DueState::kDueSoon},  // today
      {Date(2026, 12, 15), Date(2026, 12, 15), 0, DueState::kDueSoon},   // today, no warning
      {Date(2026, 12, 16), Date(2026, 12, 15), 0, DueState::kCurrent},
      {Date(2027, 1, 14), Date(2026, 12, 15), 30, DueState::kDueSoon},  // the 30th day
      {Date(2027, 1, 15), Date(2026, 12, 15), 30, DueState::kCurrent},  // the 31st
      {Date(2028, 3, 1), Date(2028, 2, 1), 29, DueState::kDueSoon},     // a leap February
      {Date(2027, 3, 1), Date(2027, 2, 1), 27, DueState::kCurrent},     // 28 days away
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DateText(c.due) + " on " + DateText(c.today) + " within " +
                 std::to_string(c.soonDays));
    EXPECT_EQ(Classify(c.due, c.today, c.soonDays), c.state);
  }
}

TEST(DueEntry, NeverCalibratedIsOverdueAndADueDateIsJudgedAsItIs) {
  DueEntry never;
  never.tag = "КС-12";
  EXPECT_EQ(StateOf(never, Date(2000, 1, 1), 30), DueState::kOverdue);
  DueEntry calibrated = never;
  calibrated.lastPassed = Date(2026, 6, 15);
  calibrated.nextDue = Date(2026, 12, 15);
  EXPECT_EQ(StateOf(calibrated, Date(2026, 12, 1), 30), DueState::kDueSoon);
  EXPECT_EQ(StateOf(calibrated, Date(2026, 12, 16), 30), DueState::kOverdue);
  EXPECT_EQ(StateOf(calibrated, Date(2026, 11, 1), 30), DueState::kCurrent);
  EXPECT_EQ(DaysUntil(Date(2026, 12, 15), Date(2027, 1, 4)), -20);
}

TEST(RecordDate, TheLocalDateTheTimeIsWrittenIn) {
  EXPECT_EQ(RecordDate("2026-12-15T10:04:05+03:00"), Date(2026, 12, 15));
  // Past midnight UTC, still the 15th where it was recorded.
  EXPECT_EQ(RecordDate("2026-12-15T23:30:00-05:00"), Date(2026, 12, 15));
  EXPECT_EQ(RecordDate("2028-02-29T08:00:00Z"), Date(2028, 2, 29));
  EXPECT_EQ(RecordDate("2026-12-15"), Date(2026, 12, 15));
  for (const char* bad : {"", "2026-12", "2026-02-30T10:00:00+03:00", "2027-02-29T10:00:00Z",
                          "15.12.2026", "2026-12-15X", "2026-1a-15T10:00:00Z"}) {
    EXPECT_FALSE(RecordDate(bad)) << bad;
  }
  EXPECT_EQ(DateText(Date(2027, 2, 8)), "2027-02-08");
}

}  // namespace
}  // namespace zorit
