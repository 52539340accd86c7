// The colour screen as a web page: one self-contained HTML5 page that shows the 20 rows of 79
// characters as a PC text screen shows them, in its 16 colours, with the code page 437 glyphs
// as their Unicode characters.
#pragma once

#include <string>
#include <string_view>

#include "input/config.h"
#include "list/caller_list.h"
#include "list/history_summary.h"

namespace tally::display {

// What the page shows beyond the screen, where TALLY.OPT asks for it.
struct PageOfBoard {
  const list::HistorySummary* history = nullptr;  // where the history is kept
  std::string madeAt;                             // "2027-01-04 21:47", with the history
  int refresh = 0;                                // seconds; 0: the page stays as loaded
};

// The page, titled after the board's title: the screen, and for a window too narrow for 79
// readable columns (a phone's) the same callers laid out as lines of text in the screen's
// colours. With the history, also each call's number, the board's calls in all and today,
// when the page was made, and charts of the calls of the last 30 days by hour and by day.
std::string RenderHtmlPage(const input::ConfigRecord& config, const list::ListLines& lines,
                           const PageOfBoard& about = {});

}  // namespace tally::display
