// Repeats rolled up: a call by a caller who is on the list already, within TALLY.OPT's ROLL UP
// period of his newest entry there, takes that entry's place at the head of the list, in place
// of a line of its own.
//
// The times compared are the list's own: its entry's log-on time and date ("9:47 PM", "Jan 04")
// and the new call's, on the wall clock, the year the one before the new call's where the date
// lies after it (a list of December read in January). Across midnight and New Year the minutes
// run on; where the clock was set back (summer time ending), a call that the clock puts before
// the entry is within the period when it is within the period the other way.
#pragma once

#include "input/callers_log.h"
#include "input/door_info.h"
#include "list/caller_list.h"

namespace tally::list {

// The place (0 to 9) of the entry that the call rolls up, or -1 where it rolls up none: no
// period, no entry of the same name (in any letter case), the newest such entry farther than
// the period, or a time that the list or the callers log does not give.
int RolledUpEntry(const ListLines& lines, const input::DoorInfoRecord& door,
                  const input::NewCallerRecord& call, int periodMinutes);

}  // namespace tally::list
