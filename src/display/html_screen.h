// The colour screen as a web page: one self-contained HTML5 page that shows the 20 rows of 79
// characters as a PC text screen shows them, in its 16 colours, with the code page 437 glyphs
// as their Unicode characters.
#pragma once

#include <string>
#include <string_view>

#include "display/colour_screen.h"
#include "input/config.h"
#include "list/caller_list.h"

namespace tally::display {

// A cell's colours on a PC text screen: foreground 0 to 15, background 0 to 7.
struct CellColours {
  int foreground = 7;
  int background = 0;
  bool operator==(const CellColours&) const = default;
};

// The colours after `sequence`, one of the colour table's ANSI sequences, is drawn with `now`
// in force; an empty sequence changes nothing.
CellColours AfterColourSequence(CellColours now, std::string_view sequence);

// The page, titled after the board's title: the screen, and for a window too narrow for 79
// readable columns (a phone's) the same callers laid out as lines of text in the screen's
// colours.
std::string RenderHtmlPage(const input::ConfigRecord& config, const list::ListLines& lines);

}  // namespace tally::display
