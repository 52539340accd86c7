// A call of the run as the history records it, and a recorded call as the list's line: how a
// line of TALLY.DAT is found again in the history.
#pragma once

#include <cstdint>
#include <string>

#include "input/callers_log.h"
#include "input/door_info.h"
#include "list/history_record.h"

namespace tally::list {

HistoryCall CallOfRun(const input::DoorInfoRecord& door, const input::NewCallerRecord& call,
                      std::uint64_t number, std::string leftOffBy);

// The list line a run gave, or would have given, the call (FormatCallerLine), with the am/pm
// letters of a run's.
std::string ListLineOf(const HistoryCall& call);

}  // namespace tally::list
