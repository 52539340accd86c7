// Recording the call where TALLY.OPT keeps the history.
#pragma once

namespace tally::run {

// Under the list's lock: the call goes into TALLY.HIS first, numbered one after the last and
// made durable, then the oldest calls past the history's length go now and then, the
// caller-number screens (where asked for) are written for the next call, and last the call
// goes onto the list,
// unless a rule keeps it off. A run killed at any point leaves no call on the list that the
// history lacks.
void RecordCallWithHistory();

}  // namespace tally::run
