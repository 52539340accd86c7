// MGDOORS.DAT, the host's description of the caller who has just been on line. Lines 2
// (name), 5 (speed), 11 (security level), 21 (the "TRUE" error-correction flag), 24 (node)
// and 32 (where from) of its first 34 are used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tally::input {

constexpr int kDoorInfoLines = 34;

struct DoorInfoRecord {
  std::string callerName;     // 22
  std::string callingFrom;    // 22
  std::string baudText;       // 5, "LOCAL" for a speed of 0
  std::string securityLevel;  // 4, as text
  std::string ecText = "  ";  // "EC" or two blanks
  std::int16_t nodeNumber = 0;
};

// The flag text and the record as lines are read.
struct DoorInfoReading {
  DoorInfoRecord record;
  std::string flagText;  // line 21, 5
};

inline DoorInfoRecord DoorInfo;

// True when the current caller is kept off the list by the security-level rule (or by a rule
// of TALLY.OPT's), and the rule that does, in the history's words ("level 10<").
inline bool ExcludeCaller = false;
inline std::string LeftOffBy;

// Turns line `lineNumber` (from 1) into its field.
void ApplyDoorInfoLine(DoorInfoReading& reading, int lineNumber, std::string_view line);

// The record once every line is read: the "EC" flag and "LOCAL" for a speed of "0".
DoorInfoRecord FinishDoorInfo(const DoorInfoReading& reading);

// The rule's last character decides: "<", "=" or ">" compare the level with the number before
// the operator's first occurrence; anything else excludes nobody. A text that is no number
// counts as the position where it stops being one (an empty text as 1).
bool MatchesExclusionRule(std::string_view rule, std::string_view securityLevel);

// Reads the door file at `path` (in any letter case) into `record`: 0, or the open's error.
// `opened` receives the path of the file read.
int ReadDoorInfoFile(const std::string& path, DoorInfoRecord& record, std::string& opened);

// Reads bbsDir's MGDOORS.DAT into DoorInfo and sets ExcludeCaller; fatal error 2 when it cannot
// be opened.
void ReadDoorInfo();

}  // namespace tally::input
