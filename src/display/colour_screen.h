// The colour screen described once, as lines of stretches of text each in one configured
// colour; rendered as the ANSI bytes of the .CLR file and as a web page, which therefore
// never disagree.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "input/config.h"
#include "list/caller_list.h"

namespace tally::display {

constexpr std::size_t kScreenLines = 20;

struct Stretch {
  std::string colour;  // an ANSI sequence of the colour table; empty: the colour in force goes on
  std::string text;    // code page 437, no control characters
};

struct ScreenLine {
  std::string controls;            // control bytes at its start (the lead-in), drawn as nothing
  std::vector<Stretch> stretches;  // one after another; the colours are reset after the last
  std::string after;               // control bytes after that reset (the end mark)
};

using ColourScreen = std::array<ScreenLine, kScreenLines>;

ColourScreen DescribeColourScreen(const input::ConfigRecord& config, const list::ListLines& lines);

// The bytes of the .CLR file: each line its controls, each stretch's colour and text, a reset
// where the line has stretches, what comes after it, and CR LF.
std::string RenderAnsi(const ColourScreen& screen);

}  // namespace tally::display
