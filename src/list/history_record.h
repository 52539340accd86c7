// One call as the board's history keeps it: a line of TALLY.HIS, DOS text in code page 437.
//
//   number TAB date TAB time TAB name TAB place TAB speed TAB flag TAB node TAB level TAB
//   left off by TAB check
//
// The number counts the board's calls from 1; the date is the run's, as yyyy-mm-dd; the time
// the log-on time from the callers log on the 24-hour clock, hh:mm, empty where the log gave
// none; the texts are the door file's, with control characters as blanks; "left off by" is
// empty for a call on the list, else the rule that kept it off; the check is the CRC-32 of all
// before its TAB, in eight hexadecimal digits, so that a cut line, a changed byte or another
// program's text is never taken for a call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tally::list {

struct HistoryCall {
  std::uint64_t number = 0;
  int year = 0;  // the run's date
  int month = 0;
  int day = 0;
  int hour = -1;  // the log-on time; -1 where the callers log gave none
  int minute = -1;
  std::string name;
  std::string place;
  std::string speed;
  std::string flag;  // "EC" or empty
  std::string node;
  std::string level;
  std::string leftOffBy;  // empty: the call is on the list
  bool operator==(const HistoryCall&) const = default;
};

// The line, without its line end.
std::string FormatHistoryLine(const HistoryCall& call);

// The call a line holds; false for any line that is not one whole record.
bool ParseHistoryLine(std::string_view line, HistoryCall& call);

// Where a line would hold the caller's name, without reading it as a record: a search looks at
// this first, and reads the records whose names it wants.
std::string_view NameInLine(std::string_view line);

// "2027-01-04T21:47", or "2027-01-04" where the time is not known: ISO 8601.
std::string IsoMoment(const HistoryCall& call);

}  // namespace tally::list
