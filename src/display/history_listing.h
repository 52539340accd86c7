// The board's calls as tally --history prints them: newest first, a call a line within 79
// columns under a header, in UTF-8 for the terminal; or as JSON.
//
//    Call Date       Time  Name                   Calling From      Speed    Node
//    1234 2027-01-04 21:47 DANA WHITFIELD         MILLBROOK, OR     28800 EC 1
//
// A call that a rule kept off the list has a "*" after its number.
#pragma once

#include <string>

#include "list/history_record.h"

namespace tally::display {

std::string HistoryHeader();
std::string HistoryRow(const list::HistoryCall& call);
// The same onto `out`, for a million rows without a string each.
void AppendHistoryRow(std::string& out, const list::HistoryCall& call);

// One call as a JSON object: {"number": 1234, "when": "2027-01-04T21:47", "name": ...,
// "from": ..., "bps": ..., "ec": ..., "node": ..., "nodeNumber": 1, "level": ...,
// "leftOffBy": null or the rule}.
std::string HistoryJson(const list::HistoryCall& call);

}  // namespace tally::display
