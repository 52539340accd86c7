/*
 * Turns a run's door and log data into a history record, and such a record back into the text of a
 * list line. The way back ends in the same FormatCallerLine that writes the list, so
 * SummariseHistory can match a call to its line by plain string equality.
 */
#include "list/recorded_call.h"

#include "input/callers_log.h"
#include "input/integer_or_zero.h"
#include "list/caller_record.h"
#include "util/calendar.h"
#include "util/picture.h"
#include "util/text.h"

namespace tally::list {

HistoryCall CallOfRun(const input::DoorInfoRecord& door, const input::NewCallerRecord& call,
                      std::uint64_t number, std::string leftOffBy) {
  HistoryCall recorded;
  recorded.number = number;
  recorded.year = call.year;
  recorded.month = call.month;
  recorded.day = call.day;
  if (call.timeOfDay >= 0) {  // 60 minutes, which the log may give, are the next hour's
    // 23:60 is 86400 seconds, which gives hour 0 and minute 0, while the date stays the run's.
    recorded.hour = call.timeOfDay / 3600 % 24;
    recorded.minute = call.timeOfDay / 60 % 60;
  }
  recorded.name = door.callerName;
  recorded.place = door.callingFrom;
  recorded.speed = door.baudText;
  recorded.flag = door.ecText == "EC" ? "EC" : "";
  recorded.node = std::to_string(door.nodeNumber);
  recorded.level = door.securityLevel;
  recorded.leftOffBy = std::move(leftOffBy);
  return recorded;
}

std::string ListLineOf(const HistoryCall& call) {
  input::DoorInfoRecord door;
  door.callerName = call.name;
  door.callingFrom = call.place;
  door.baudText = call.speed;
  door.ecText = call.flag == "EC" ? "EC" : "  ";
  door.nodeNumber = static_cast<std::int16_t>(input::IntegerOrZero(call.node));
  input::NewCallerRecord run;
  // This setting outlives the call, so its old value is kept and put back once the time is
  // formatted.
  const bool upper = util::UpperCaseAmPm;
  util::UpperCaseAmPm = true;
  run.timeOn = util::Cut(util::FormatTimeByPicture(
                             "HH:mm te", call.hour < 0 ? -1 : call.hour * 3600 + call.minute * 60),
                         8);
  util::UpperCaseAmPm = upper;
  run.callDate = input::CallDateFromDateText(
      util::FormatDateByPicture("mm/dd", util::DayNumber(call.day, call.month, call.year)));
  return FormatCallerLine(door, run);
}

}  // namespace tally::list
