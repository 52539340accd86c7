#include "display/ansi_screen.h"

#include "display/screen_parts.h"
#include "util/cp437.h"

namespace tally::display {

namespace {

const std::string kReset = std::string{util::kEsc} + "[m";

std::string AnsiRow(const input::ConfigRecord& config, const std::string& line, int row) {
  // An empty line has no fields: a blank row in the odd colour, whatever its place.
  if (line.empty()) return config.oddRowColour + std::string(kScreenWidth, ' ') + kReset;
  list::CallerRecord fitted = FitListLine(line);
  if (fitted.nodeNumber.size() < 3) fitted.nodeNumber = (fitted.nodeNumber + "  ").substr(0, 3);
  const std::string& colour = row % 2 == 1 ? config.oddRowColour : config.evenRowColour;
  return colour + RowText(fitted) + kReset;
}

}  // namespace

std::string BuildAnsiScreen(const input::ConfigRecord& config, const list::ListLines& lines) {
  const std::string& frame = config.frameColour;
  const std::string side(1, util::kFullBlock);
  std::string screen;
  const auto line = [&](const std::string& text) {
    screen += text;
    screen += kLineEnd;
  };
  line(std::string(kLeadIn));
  line(config.titleColour + CentredLine(config.bbsTitle) + kReset);
  line("");
  line(config.subtitleColour + CentredLine(kSubtitle) + kReset);
  line(frame + UpperBar() + kReset);
  line(frame + side + config.headerColour + std::string(kColumnHeader) + frame + side + kReset);
  line(frame + LowerBar() + kReset);
  for (int row = 1; row <= list::kListLength; ++row) line(AnsiRow(config, lines[row - 1], row));
  line(frame + UpperBar() + kReset);
  line(frame + side + config.creditColour + CreditLine() + frame + side + kReset);
  line(frame + LowerBar() + kReset + std::string(kEndMark));
  return screen;
}

}  // namespace tally::display
