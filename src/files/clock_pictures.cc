/*
 * Reads the system clock and lays the reading out by the given picture, the date by way of a day
 * number and the time by way of seconds.
 */
#include "files/clock_pictures.h"

#include "platform/clock.h"
#include "util/calendar.h"
#include "util/picture.h"

namespace tally::files {

std::string FormatToday(std::string_view picture) {
  const platform::LocalDateTime now = platform::ReadClock();
  return util::FormatDateByPicture(picture, util::DayNumber(now.day, now.month, now.year));
}

// Reads the clock anew, so a date and a time asked for around midnight can fall on different days.
std::string FormatNow(std::string_view picture) {
  const platform::LocalDateTime now = platform::ReadClock();
  return util::FormatTimeByPicture(picture, util::TimeToSeconds(now.hour, now.minute, now.second));
}

}  // namespace tally::files
