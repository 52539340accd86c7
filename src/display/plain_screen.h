// The plain screen: the same 20 lines and frame as the colour one, without escape sequences.
#pragma once

#include <string>
#include <string_view>

#include "list/caller_list.h"

namespace tally::display {

// The whole .BBS file for the list lines, every line ended by CR LF.
std::string BuildPlainScreen(std::string_view bbsTitle, const list::ListLines& lines);

}  // namespace tally::display
