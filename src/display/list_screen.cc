/*
 * Describes the list screen as twenty lines at fixed indexes: lead-in, title, subtitle, the framed
 * header, the list rows, and the framed credit line. DescribeListScreen does the layout and hands
 * each list line to ColourRow or PlainRow, which fit its fields to the columns and fill the node
 * differently. Nothing is rendered here; the result is a Screen for the renderers of the screen
 * model.
 */
#include "display/list_screen.h"

#include "display/screen_parts.h"
#include "util/cp437.h"

namespace tally::display {

namespace {

ScreenLine ColourRow(const input::ConfigRecord& config, const std::string& line, int row) {
  // An empty line has no fields: a blank row in the odd colour, whatever its place.
  if (line.empty()) return {"", {{config.oddRowAttribute, std::string(kScreenWidth, ' ')}}, ""};
  list::CallerRecord fitted = FitListLine(line);
  // Two blanks are added and the result cut to three: "7" becomes "7" and two blanks, while "12"
  // would reach four characters without the cut.
  if (fitted.nodeNumber.size() < 3) fitted.nodeNumber = (fitted.nodeNumber + "  ").substr(0, 3);
  // Rows count from 1, so the top row takes the odd colour.
  const int colour = row % 2 == 1 ? config.oddRowAttribute : config.evenRowAttribute;
  return {"", {{colour, RowText(fitted)}}, ""};
}

// Every line, an empty one too, goes through the fields: an empty line is 66 blanks.
ScreenLine PlainRow(const std::string& line) {
  list::CallerRecord fitted = FitListLine(line);
  if (fitted.nodeNumber.size() < 2) fitted.nodeNumber += ' ';
  return {"", {{kNoColour, RowText(fitted)}}, ""};
}

}  // namespace

Screen DescribeListScreen(const input::ConfigRecord& config, const list::ListLines& lines,
                          bool colour) {
  // In the plain screen every attribute becomes kNoColour, so the layout below serves both kinds.
  const auto in = [&](int attribute) { return colour ? attribute : kNoColour; };
  const int frame = in(config.frameAttribute);
  const std::string side(1, util::kFullBlock);
  const auto bar = [&](const std::string& text) { return ScreenLine{"", {{frame, text}}, ""}; };
  Screen screen;
  screen.colour = colour;
  // Index 2 is never assigned below and stays a line without stretches, the blank one under the
  // title.
  screen.lines.resize(kScreenLines);
  screen.lines[0] = {std::string(kLeadIn), {}, ""};
  screen.lines[1] = {"", {{in(config.titleAttribute), CentredLine(config.bbsTitle)}}, ""};
  screen.lines[3] = {"", {{in(config.subtitleAttribute), CentredLine(kSubtitle)}}, ""};
  screen.lines[4] = bar(UpperBar());
  screen.lines[5] = {
      "",
      {{frame, side}, {in(config.headerAttribute), std::string(kColumnHeader)}, {frame, side}},
      ""};
  screen.lines[6] = bar(LowerBar());
  for (int row = 1; row <= list::kListLength; ++row) {
    // Row 1 lands at index 7 and row 10 at index 16, just between the bars at 6 and 17; a
    // different kListLength would need the fixed indexes moved.
    const std::string& line = lines[static_cast<std::size_t>(row - 1)];
    screen.lines[static_cast<std::size_t>(6 + row)] =
        colour ? ColourRow(config, line, row) : PlainRow(line);
  }
  screen.lines[17] = bar(UpperBar());
  screen.lines[18] = {
      "", {{frame, side}, {in(config.creditAttribute), CreditLine()}, {frame, side}}, ""};
  // The end mark goes in `after`, so that in colour it follows the reset.
  screen.lines[19] = {"", {{frame, LowerBar()}}, std::string(kEndMark)};
  return screen;
}

}  // namespace tally::display
