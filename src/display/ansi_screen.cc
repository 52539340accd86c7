/*
 * Chains the two steps of the colour screen: describe the layout, then render it.
 */
#include "display/ansi_screen.h"

#include "display/colour_screen.h"

namespace tally::display {

std::string BuildAnsiScreen(const input::ConfigRecord& config, const list::ListLines& lines) {
  return RenderAnsi(DescribeColourScreen(config, lines));
}

}  // namespace tally::display
