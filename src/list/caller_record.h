// One line of TALLY.DAT: name, calling from, time on, date, speed, "EC" flag and node, each
// but the last followed by "_". Read back, field n is the n-th word with "_" as the only
// delimiter, so an old line with an empty field or a "_" in a field reads shifted.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "input/callers_log.h"
#include "input/door_info.h"

namespace tally::list {

struct CallerRecord {
  std::string callerName;   // 22
  std::string callingFrom;  // 22
  std::string timeOn;       // 8
  std::string callDate;     // 6
  std::string baudText;     // 5
  std::string ecText;       // 2
  std::string nodeNumber;   // 3, as text
};

// The current caller's line, without its line end. A "_" or control character in the name,
// the place or the speed becomes a blank, and such a field left empty is written as one blank,
// so that the line reads back field for field.
std::string FormatCallerLine(const input::DoorInfoRecord& door, const input::NewCallerRecord& call);

// Words 1 to 7 of a list line, "_" the only delimiter, whole: what the line holds.
std::array<std::string_view, 7> CallerLineWords(std::string_view line);

// The fields of a list line, each cut to its length, as the screens read them.
CallerRecord SplitCallerLine(std::string_view line);

}  // namespace tally::list
