/*
 * Renders the list screen from a fresh configuration holding only the title, as no colour
 * attribute reaches plain output.
 */
#include "display/plain_screen.h"

#include "display/list_screen.h"

namespace tally::display {

std::string BuildPlainScreen(std::string_view bbsTitle, const list::ListLines& lines) {
  input::ConfigRecord config;
  config.bbsTitle = bbsTitle;
  return RenderPlain(DescribeListScreen(config, lines, false));
}

}  // namespace tally::display
