/*
 * Builds the plain screen in memory from top to bottom, passing its 20 lines through one lambda
 * that adds the line end.
 */
#include "display/plain_screen.h"

#include "display/screen_parts.h"
#include "util/cp437.h"

namespace tally::display {

namespace {

// Every line, an empty one too, goes through the fields: an empty line is 66 blanks.
std::string PlainRow(const std::string& line) {
  list::CallerRecord fitted = FitListLine(line);
  // A node "5" becomes "5 ", as wide as a two-digit one; an empty node becomes one blank, the last
  // of the 66.
  if (fitted.nodeNumber.size() < 2) fitted.nodeNumber += ' ';
  return RowText(fitted);
}

}  // namespace

std::string BuildPlainScreen(std::string_view bbsTitle, const list::ListLines& lines) {
  const std::string side(1, util::kFullBlock);
  std::string screen;
  const auto line = [&](const std::string& text) {
    screen += text;
    screen += kLineEnd;
  };
  line(std::string(kLeadIn));
  line(CentredLine(bbsTitle));
  line("");
  line(CentredLine(kSubtitle));
  line(UpperBar());
  line(side + std::string(kColumnHeader) + side);
  line(LowerBar());
  for (const std::string& listLine : lines) line(PlainRow(listLine));
  line(UpperBar());
  line(side + CreditLine() + side);
  // The end mark shares the last bar's line, before its CR LF.
  line(LowerBar() + std::string(kEndMark));
  return screen;
}

}  // namespace tally::display
