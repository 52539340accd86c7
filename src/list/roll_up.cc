#include "list/roll_up.h"

#include <cstdlib>

#include "input/leave_off.h"
#include "list/caller_record.h"
#include "util/calendar.h"
#include "util/picture.h"
#include "util/text.h"

namespace tally::list {

namespace {

constexpr int kMinutesADay = 24 * 60;

// The minutes of the day that a list's log-on time gives (" 9:47 PM", "12:10 AM"); -1 where it
// gives none.
int MinutesOfListTime(std::string_view text) {
  const std::string time = util::UpperCaseText(util::TrimBoth(text));
  const std::size_t colon = time.find(':');
  if (colon == std::string::npos || colon == 0 || colon > 2 || time.size() != colon + 6 ||
      time[colon + 3] != ' ' ||
      (time.substr(colon + 4) != "AM" && time.substr(colon + 4) != "PM")) {
    return -1;
  }
  int hour = 0, minute = 0;
  for (const char c : time.substr(0, colon)) {
    if (c < '0' || c > '9') return -1;
    hour = hour * 10 + (c - '0');
  }
  for (const char c : time.substr(colon + 1, 2)) {
    if (c < '0' || c > '9') return -1;
    minute = minute * 10 + (c - '0');
  }
  if (hour < 1 || hour > 12 || minute > 59) return -1;
  return (hour % 12 + (time.ends_with("PM") ? 12 : 0)) * 60 + minute;
}

// The month and day of a list's date ("Jan 04"); false where it gives none.
bool ListDate(std::string_view text, int& month, int& day) {
  const std::string date(util::TrimBoth(text));
  if (date.size() != 6 || date[3] != ' ' || date[4] < '0' || date[4] > '9' || date[5] < '0' ||
      date[5] > '9') {
    return false;
  }
  for (month = 1; month <= 12; ++month) {
    if (util::MonthNames[month].substr(0, 3) == std::string_view(date).substr(0, 3)) break;
  }
  day = (date[4] - '0') * 10 + (date[5] - '0');
  return month <= 12;
}

}  // namespace

int RolledUpEntry(const ListLines& lines, const input::DoorInfoRecord& door,
                  const input::NewCallerRecord& call, int periodMinutes) {
  if (periodMinutes <= 0 || call.timeOfDay < 0) return -1;
  // The name as the new line will hold it, so that a name is compared with what the list holds.
  const std::string line = FormatCallerLine(door, call);
  const std::string_view name = CallerLineWords(line)[0];
  const long long now =
      static_cast<long long>(util::DayNumber(call.day, call.month, call.year)) * kMinutesADay +
      call.timeOfDay / 60;
  for (std::size_t place = 0; place < lines.size(); ++place) {
    const std::array<std::string_view, 7> words = CallerLineWords(lines[place]);
    if (lines[place].empty() || !input::IsSameName(words[0], name)) continue;
    // The caller's newest entry: the period runs from it alone.
    int month = 0, day = 0;
    const int minutes = MinutesOfListTime(words[2]);
    if (minutes < 0 || !ListDate(words[3], month, day)) return -1;
    const bool lastYear = month > call.month || (month == call.month && day > call.day);
    const std::int32_t entryDay = util::DayNumber(day, month, call.year - (lastYear ? 1 : 0));
    if (entryDay == util::kNoDate) return -1;
    const long long entry = static_cast<long long>(entryDay) * kMinutesADay + minutes;
    return std::llabs(now - entry) <= periodMinutes ? static_cast<int>(place) : -1;
  }
  return -1;
}

}  // namespace tally::list
