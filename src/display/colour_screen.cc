/*
 * Lays the caller list out as a fixed set of screen lines and turns that description into terminal
 * bytes. DescribeColourScreen places each part by its index and gets the list rows from Row;
 * RenderAnsi then joins the lines in order, knowing nothing of the layout.
 */
#include "display/colour_screen.h"

#include "display/screen_parts.h"
#include "util/cp437.h"

namespace tally::display {

namespace {

const std::string kReset = std::string{util::kEsc} + "[m";

ScreenLine Row(const input::ConfigRecord& config, const std::string& line, int row) {
  // An empty line has no fields: a blank row in the odd colour, whatever its place.
  if (line.empty()) return {"", {{config.oddRowColour, std::string(kScreenWidth, ' ')}}, ""};
  list::CallerRecord fitted = FitListLine(line);
  // Pads a short node number on the right: "7" becomes "7" and two blanks.
  if (fitted.nodeNumber.size() < 3) fitted.nodeNumber = (fitted.nodeNumber + "  ").substr(0, 3);
  // Rows count from 1, so the top row takes the odd colour.
  const std::string& colour = row % 2 == 1 ? config.oddRowColour : config.evenRowColour;
  return {"", {{colour, RowText(fitted)}}, ""};
}

}  // namespace

ColourScreen DescribeColourScreen(const input::ConfigRecord& config, const list::ListLines& lines) {
  const std::string& frame = config.frameColour;
  const std::string side(1, util::kFullBlock);
  const auto bar = [&](const std::string& text) { return ScreenLine{"", {{frame, text}}, ""}; };
  ColourScreen screen;
  screen[0] = {std::string(kLeadIn), {}, ""};
  screen[1] = {"", {{config.titleColour, CentredLine(config.bbsTitle)}}, ""};
  screen[3] = {"", {{config.subtitleColour, CentredLine(kSubtitle)}}, ""};
  screen[4] = bar(UpperBar());
  screen[5] = {"",
               {{frame, side}, {config.headerColour, std::string(kColumnHeader)}, {frame, side}},
               ""};
  screen[6] = bar(LowerBar());
  for (int row = 1; row <= list::kListLength; ++row) {
    // Row 1 is lines[0] and lands on screen[7]; row 10 lands on screen[16], the last place before
    // the lower frame.
    screen[static_cast<std::size_t>(6 + row)] = Row(config, lines[row - 1], row);
  }
  screen[17] = bar(UpperBar());
  screen[18] = {"", {{frame, side}, {config.creditColour, CreditLine()}, {frame, side}}, ""};
  screen[19] = {"", {{frame, LowerBar()}}, std::string(kEndMark)};
  return screen;
}

std::string RenderAnsi(const ColourScreen& screen) {
  std::string bytes;
  for (const ScreenLine& line : screen) {
    bytes += line.controls;
    for (const Stretch& stretch : line.stretches) bytes += stretch.colour + stretch.text;
    // Lines without stretches, such as the untouched screen[2], set no colour and so get no reset.
    if (!line.stretches.empty()) bytes += kReset;
    bytes += line.after;
    bytes += kLineEnd;
  }
  return bytes;
}

}  // namespace tally::display
