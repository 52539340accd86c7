/*
 * Turns the host's door file into DoorInfo and decides whether the caller stays off the list.
 * Lines are applied one at a time to a DoorInfoReading, and the flag and speed texts are
 * translated once reading has ended. ReadDoorInfo uses Config and Options as they stand, so both
 * must be filled before it runs.
 */
#include "input/door_info.h"

#include "files/board_files.h"
#include "files/fatal_error.h"
#include "files/text_input.h"
#include "input/config.h"
#include "input/integer_or_zero.h"
#include "input/leave_off.h"
#include "input/level_rule.h"
#include "input/options.h"
#include "util/text.h"

namespace tally::input {

namespace {

std::string TrimmedCut(std::string_view line, std::size_t maxLength) {
  return util::Cut(util::TrimBoth(line), maxLength);
}

}  // namespace

void ApplyDoorInfoLine(DoorInfoReading& reading, int lineNumber, std::string_view line) {
  DoorInfoRecord& record = reading.record;
  switch (lineNumber) {
    case 2: record.callerName = TrimmedCut(line, 22); break;
    case 5: record.baudText = TrimmedCut(line, 5); break;
    case 11: record.securityLevel = TrimmedCut(line, 4); break;
    case 21: reading.flagText = TrimmedCut(line, 5); break;
    case 24: record.nodeNumber = static_cast<std::int16_t>(IntegerOrZero(line)); break;
    case 32: record.callingFrom = TrimmedCut(line, 22); break;
    default: break;
  }
}

DoorInfoRecord FinishDoorInfo(const DoorInfoReading& reading) {
  DoorInfoRecord record = reading.record;
  // The comparison is exact: "True" in mixed case gives the two blanks.
  record.ecText = reading.flagText == "TRUE" ? "EC" : "  ";
  // IsLocalCall looks for this word, so a speed of "0" must become "LOCAL" before the rules are
  // applied.
  if (record.baudText == "0") record.baudText = "LOCAL";
  return record;
}

bool MatchesExclusionRule(std::string_view rule, std::string_view securityLevel) {
  return KeepsOff(ReadLevelRule(rule), securityLevel);
}

int ReadDoorInfoFile(const std::string& path, DoorInfoRecord& record, std::string& opened) {
  files::TextInput file;
  if (const int error = files::OpenTextAnyCase(file, path); error != 0) return error;
  opened = file.name;
  DoorInfoReading reading;
  // A file of fewer lines just ends the loop; fields whose lines were not reached keep their
  // defaults, empty text or node 0.
  for (int lineNumber = 1; !files::AtEnd(file) && lineNumber <= kDoorInfoLines; ++lineNumber) {
    ApplyDoorInfoLine(reading, lineNumber, files::ReadLine(file));
  }
  files::CloseText(file);
  record = FinishDoorInfo(reading);
  return 0;
}

void ReadDoorInfo() {
  std::string opened;
  if (ReadDoorInfoFile(Config.bbsDir + std::string(files::kDoorInfoName), DoorInfo, opened) != 0) {
    files::FatalError(files::kNoDoorInfoFile);
  }
  ExcludeCaller = MatchesExclusionRule(Config.exclusionRule, DoorInfo.securityLevel);
  // TALLY.OPT's rules, read before this stage, after line 8's; without them, only line 8's.
  LeftOffBy = RuleLeavingOff(DoorInfo, Config, Options);
  ExcludeCaller = ExcludeCaller || !LeftOffBy.empty();
}

}  // namespace tally::input
