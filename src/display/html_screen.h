// The colour screen as a web page: one self-contained HTML5 page that shows the 20 rows of 79
// characters as a PC text screen shows them, in its 16 colours, with the code page 437 glyphs
// as their Unicode characters.
#pragma once

#include <string>
#include <string_view>

#include "input/config.h"
#include "list/caller_list.h"

namespace tally::display {

// The page, titled after the board's title: the screen, and for a window too narrow for 79
// readable columns (a phone's) the same callers laid out as lines of text in the screen's
// colours.
std::string RenderHtmlPage(const input::ConfigRecord& config, const list::ListLines& lines);

}  // namespace tally::display
