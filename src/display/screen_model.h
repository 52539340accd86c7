// A screen as a terminal draws it: the one model from which the ANSI file, the plain file and
// the web page are drawn, so that they never disagree. Lines of control bytes, stretches of
// text each in the colour set before it, and control bytes after the line's end of colour.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "display/screen_parts.h"

namespace tally::display {

// A PC text attribute: background * 16 + foreground, 0 to 127; kNoColour sets none, and the
// colour in force goes on.
constexpr int kNoColour = -1;

struct Stretch {
  int attribute = kNoColour;
  std::string text;  // code page 437, no control characters
};

struct ScreenLine {
  std::string controls;            // control bytes at its start (the lead-in), drawn as nothing
  std::vector<Stretch> stretches;  // one after another; in colour, reset after the last
  std::string after;               // control bytes after that (the end mark)
};

struct Screen {
  bool colour = true;  // the ANSI file's, whose lines set colours and reset them
  std::vector<ScreenLine> lines;
};

// The bytes of the file, each line ended by CR LF: in colour, each stretch's colour sequence
// from the colour table before its text and a reset where the line has stretches; plain, the
// texts alone.
std::string RenderAnsi(const Screen& screen);
std::string RenderPlain(const Screen& screen);

// A cell as a PC text screen shows it: its character and colours (foreground 0 to 15,
// background 0 to 7).
struct Cell {
  char byte = ' ';
  int foreground = 7;
  int background = 0;
};
using CellRow = std::array<Cell, kScreenWidth>;

// What a PC screen shows for the colour screen: every stretch's text in the colours in force,
// which pass from line to line as on a terminal; the rest of a row stays blank in the
// terminal's own colours, and control bytes draw nothing.
std::vector<CellRow> Cells(const Screen& screen);

}  // namespace tally::display
