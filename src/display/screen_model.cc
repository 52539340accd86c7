/*
 * Draws a Screen in three ways: as bytes with colour sequences, as bytes without them, and as a
 * grid of coloured cells. All three walk the lines and their stretches in order; Cells imitates
 * what the bytes of RenderAnsi do on a terminal, so a change to the colour or reset rules in one
 * must be made in the other.
 */
#include "display/screen_model.h"

#include "util/colour_table.h"
#include "util/cp437.h"

namespace tally::display {

std::string RenderAnsi(const Screen& screen) {
  const std::string reset = std::string{util::kEsc} + "[m";
  std::string bytes;
  for (const ScreenLine& line : screen.lines) {
    bytes += line.controls;
    for (const Stretch& stretch : line.stretches) {
      if (stretch.attribute != kNoColour) bytes += util::ColourTable(stretch.attribute);
      bytes += stretch.text;
    }
    if (!line.stretches.empty()) bytes += reset;
    bytes += line.after;
    bytes += kLineEnd;
  }
  return bytes;
}

// Attributes are passed over, so even a Screen described in colour comes out as bare text.
std::string RenderPlain(const Screen& screen) {
  std::string bytes;
  for (const ScreenLine& line : screen.lines) {
    bytes += line.controls;
    for (const Stretch& stretch : line.stretches) bytes += stretch.text;
    bytes += line.after;
    bytes += kLineEnd;
  }
  return bytes;
}

std::vector<CellRow> Cells(const Screen& screen) {
  std::vector<CellRow> rows(screen.lines.size());
  Cell now;  // the colours in force, as the reset at each line's end leaves them
  for (std::size_t line = 0; line < screen.lines.size(); ++line) {
    std::size_t column = 0;
    for (const Stretch& stretch : screen.lines[line].stretches) {
      if (stretch.attribute != kNoColour) {
        // Undoes background * 16 + foreground: 30 gives foreground 14 on background 1.
        now.foreground = stretch.attribute % 16;
        now.background = stretch.attribute / 16;
      }
      for (const char byte : stretch.text) {
        // Text beyond column 79 is dropped, since a row has no cell for it.
        if (column < kScreenWidth) rows[line][column++] = {byte, now.foreground, now.background};
      }
    }
    // Matches the reset in RenderAnsi: a line without stretches resets nothing.
    if (screen.colour && !screen.lines[line].stretches.empty()) now = Cell{};
  }
  return rows;
}

}  // namespace tally::display
