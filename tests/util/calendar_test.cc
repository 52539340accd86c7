/*
 * Checks the conversions between dates and day numbers, the leap year rule, and times as seconds
 * since midnight. Known values fix the scale, and a walk over the whole supported range then
 * proves that both directions agree.
 */
#include "util/calendar.h"

#include <gtest/gtest.h>

namespace tally::util {
namespace {

TEST(DayNumberTest, KnownDaysAndInvalidDates) {
  struct Case {
    int day, month, year;
    std::int32_t want;
  };
  // Day 0 is 1 January 1600, so 29 February is 31 + 28 = 59, and 2000 starts after 400 * 365 + 97
  // = 146097 days. Dates that do not exist or lie outside 1600 to 3999 give -1.
  const Case cases[] = {
      {1, 1, 1600, 0},        {29, 2, 1600, 59},
      {1, 3, 1600, 60},       {1, 1, 2000, 146097},
      {29, 2, 2000, 146156},  {21, 12, 2024, 155218},
      {31, 12, 3999, 876581}, {29, 2, 1900, -1},
      {31, 4, 2000, -1},      {31, 12, 1599, -1},
      {1, 1, 4000, -1},       {0, 1, 2000, -1},
      {1, 13, 2000, -1},      {1, 1, 94, DayNumber(1, 1, 1994)},  // two-digit years
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.day) + "." + std::to_string(c.month) + "." +
                 std::to_string(c.year));
    EXPECT_EQ(DayNumber(c.day, c.month, c.year), c.want);
  }
}

TEST(DayNumberTest, EveryValidDayRoundTripsInOrder) {
  std::int32_t expected = 0;
  for (int year = 1600; year <= 3999; ++year) {
    for (int month = 1; month <= 12; ++month) {
      // The counter moves once per valid day, so a gap or a repeated number fails at the first day
      // it affects.
      for (int day = 1; day <= DaysInMonth(month, year); ++day, ++expected) {
        ASSERT_EQ(DayNumber(day, month, year), expected) << day << "." << month << "." << year;
        const Date back = DateOfDayNumber(expected);
        ASSERT_EQ(back.day, day);
        ASSERT_EQ(back.month, month);
        ASSERT_EQ(back.year, year);
      }
    }
  }
  // 2400 years * 365 days, plus 6 * 97 leap days.
  EXPECT_EQ(expected, 876582);
  const Date none = DateOfDayNumber(kNoDate);
  EXPECT_EQ(none.day + none.month + none.year, 0);
}

TEST(LeapYearTest, GregorianWithoutMultiplesOf4000) {
  for (int year : {1600, 2000, 2024}) EXPECT_TRUE(IsLeapYear(year)) << year;
  for (int year : {1900, 2100, 2023, 4000, 8000}) EXPECT_FALSE(IsLeapYear(year)) << year;
  EXPECT_EQ(DaysInMonth(2, 4000), 28);
  EXPECT_EQ(DaysInMonth(2, 2024), 29);
  EXPECT_EQ(DaysInMonth(0, 2024), 0);
}

TEST(TimeOfDayTest, SecondsAndParts) {
  EXPECT_EQ(TimeToSeconds(21, 5, 0), 75900);
  EXPECT_EQ(TimeToSeconds(24, 0, 0), 0);
  // 23:59:60 comes to 86400 seconds, a full day, which wraps to midnight.
  EXPECT_EQ(TimeToSeconds(23, 59, 60), 0);
  const TimeParts parts = SplitSeconds(75909);
  EXPECT_EQ(parts.hour, 21);
  EXPECT_EQ(parts.minute, 5);
  EXPECT_EQ(parts.second, 9);
  const TimeParts none = SplitSeconds(kNoTime);
  EXPECT_EQ(none.hour + none.minute + none.second, 0);
}

}  // namespace
}  // namespace tally::util
