// The colour screen: the plain screen's layout with the configured ANSI colours.
#pragma once

#include <string>

#include "input/config.h"
#include "list/caller_list.h"

namespace tally::display {

// The whole .CLR file for the list lines, every line ended by CR LF.
std::string BuildAnsiScreen(const input::ConfigRecord& config, const list::ListLines& lines);

}  // namespace tally::display
