/*
 * Lays out the list screen, then renders that one description as ANSI bytes.
 */
#include "display/ansi_screen.h"

#include "display/list_screen.h"

namespace tally::display {

std::string BuildAnsiScreen(const input::ConfigRecord& config, const list::ListLines& lines) {
  return RenderAnsi(DescribeListScreen(config, lines, true));
}

}  // namespace tally::display
