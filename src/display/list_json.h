// The caller list as data, for other tools: one JSON document, in UTF-8.
//
//   {"board": "<the board's title>",
//    "callers": [{"place": 1, "name": "...", "from": "...", "time": "...", "date": "...",
//                 "bps": "...", "ec": "...", "node": "...", "nodeNumber": 1}, ...]}
//
// One object for each list line that holds anything, newest first; "place" is its line (1 to
// 10). The seven fields are the line's words as the screens read them ("_" the only
// delimiter, whole), code page 437 decoded, blanks around them trimmed; "nodeNumber" is the
// node as a number, and null when the node is no number. Where the options keep the history
// and it holds the line's call (`listed`), two more follow: "when", the call's date and time
// with the year in ISO 8601 ("2027-01-04T21:47"), and "number", the call's number.
#pragma once

#include <string>

#include "input/config.h"
#include "list/caller_list.h"
#include "list/history_summary.h"

namespace tally::display {

// With TALLY.OPT, a last field "doorCaller": the caller the host's door file describes now
// ("name"), and the rule that keeps him off the list ("leftOffBy"; null where none does).
struct DoorCaller {
  std::string name;
  std::string leftOffBy;
};

std::string ListAsJson(const input::ConfigRecord& config, const list::ListLines& lines,
                       const list::ListedCalls* listed = nullptr, const DoorCaller* door = nullptr);

}  // namespace tally::display
