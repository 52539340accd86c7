/*
 * Converts dates to day numbers and back by arithmetic, without loops or tables. Both directions
 * count years from March, which puts the leap day at the end of the year, and so treat January and
 * February 1600 separately. Two-digit years are widened before a date is checked or counted.
 */
#include "util/calendar.h"

namespace tally::util {

namespace {

// Two-digit years mean the twentieth century.
constexpr int kCenturyThreshold = 1900;

}  // namespace

std::int16_t WidenYear(std::int16_t year) {
  if (year < 0 || year > 99) return year;
  int widened = year + 1900;
  if (widened < kCenturyThreshold) widened += 100;
  return static_cast<std::int16_t>(widened);
}

bool IsLeapYear(int year) {
  if (year % 4 != 0) return false;
  if (year % 4000 == 0) return false;
  if (year % 100 != 0) return true;
  return year % 400 == 0;
}

int DaysInMonth(int month, int year) {
  switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12: return 31;
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    case 2: return IsLeapYear(year) ? 29 : 28;
    default: return 0;
  }
}

bool IsValidDate(int day, int month, int year) {
  year = WidenYear(static_cast<std::int16_t>(year));
  return day >= 1 && year >= 1600 && year <= 3999 && month >= 1 && month <= 12 &&
         day <= DaysInMonth(month, year);
}

std::int32_t DayNumber(int day, int month, int year) {
  year = WidenYear(static_cast<std::int16_t>(year));
  if (!IsValidDate(day, month, year)) return kNoDate;
  // These two months belong to the March-based year 1599, before the formula's start. 1 January
  // gives 0 and 29 February gives 59.
  if (year == 1600 && month == 1) return day - 1;
  if (year == 1600 && month == 2) return day + 30;
  std::int32_t m = 0;
  std::int32_t y = 0;
  if (month > 2) {
    m = month - 3;
    y = year - 1600;
  } else {
    m = month + 9;
    y = year - 1601;
  }
  // 1461 is the days in four years, 146097 in four centuries, and (153 * m + 2) / 5 the days
  // before month m counted from March: 31 for April, m = 1. 1 March 1600 gives 0 + 0 + 0 + 1 + 59
  // = 60.
  return ((y % 100) * 1461) / 4 + ((y / 100) * 146097) / 4 + (153 * m + 2) / 5 + day + 59;
}

Date DateOfDayNumber(std::int32_t n) {
  if (n == kNoDate) return {};
  if (n <= 59) {
    if (n <= 30) return {static_cast<std::int16_t>(n + 1), 1, 1600};
    return {static_cast<std::int16_t>(n - 30), 2, 1600};
  }
  // Undoes DayNumber, splitting off centuries, then years, then months. For n = 60, t = 3, u = 3
  // and v = 2, so month 0 and day 1: 1 March 1600.
  const std::int32_t t = 4 * (n - 59) - 1;
  const std::int32_t u = 4 * ((t % 146097) / 4) + 3;
  std::int32_t year = 100 * (t / 146097) + u / 1461;
  const std::int32_t v = 5 * (((u % 1461) + 4) / 4) - 3;
  std::int32_t month = v / 153;
  const std::int32_t day = ((v % 153) + 5) / 5;
  if (month < 10) {
    month += 3;
  } else {
    // Months 10 and 11 are January and February, which fall in the next calendar year.
    month -= 9;
    year += 1;
  }
  return {static_cast<std::int16_t>(day), static_cast<std::int16_t>(month),
          static_cast<std::int16_t>(year + 1600)};
}

std::int32_t TimeToSeconds(int hour, int minute, int second) {
  return ((hour % 24) * 3600 + minute * 60 + second) % 86400;
}

TimeParts SplitSeconds(std::int32_t time) {
  // Without this, -1 would come out as second 255.
  if (time == kNoTime) return {};
  const std::int32_t hour = time / 3600;
  const std::int32_t minute = (time - 3600 * hour) / 60;
  const std::int32_t second = time - 3600 * hour - 60 * minute;
  return {static_cast<std::uint8_t>(hour), static_cast<std::uint8_t>(minute),
          static_cast<std::uint8_t>(second)};
}

}  // namespace tally::util
