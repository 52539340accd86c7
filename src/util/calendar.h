// Day numbers (days since 1 January 1600) and times of day (seconds since midnight).
#pragma once

#include <cstdint>

namespace tally::util {

constexpr std::int32_t kNoDate = -1;
constexpr std::int32_t kNoTime = -1;

struct Date {
  std::int16_t day = 0;
  std::int16_t month = 0;
  std::int16_t year = 0;
};

struct TimeParts {
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
};

// A year from 0 to 99 becomes 1900 to 1999; other years stay.
std::int16_t WidenYear(std::int16_t year);

// Gregorian, except that a year divisible by 4000 is no leap year.
bool IsLeapYear(int year);

// 28 to 31, or 0 for a month number outside 1 to 12.
int DaysInMonth(int month, int year);

// A real date from 1 January 1600 to 31 December 3999.
bool IsValidDate(int day, int month, int year);

// Days since 1 January 1600, or kNoDate for a date that is not valid.
std::int32_t DayNumber(int day, int month, int year);

// The date of a day number from 0 to 876581; kNoDate gives day, month and year 0.
Date DateOfDayNumber(std::int32_t dayNumber);

// ((hour mod 24) * 3600 + minute * 60 + second) mod 86400.
std::int32_t TimeToSeconds(int hour, int minute, int second);

// Hour, minute and second of a time of day; kNoTime gives all three 0.
TimeParts SplitSeconds(std::int32_t time);

}  // namespace tally::util
