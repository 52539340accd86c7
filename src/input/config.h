// TALLY.CFG: fifteen positional lines, no keys and no comments.
//   1 ignored           6 display directory    9-15 colour numbers 1 to 128 for the title,
//   2 board title       7 host directory            subtitle, frame, header, odd rows,
//   3, 4 ignored        8 exclusion rule            even rows and credit line
//   5 display base name
#pragma once

#include <string>
#include <string_view>

namespace tally::input {

constexpr int kConfigLines = 15;

struct ConfigRecord {
  std::string bbsTitle;       // 36
  std::string displayName;    // 12
  std::string displayDir;     // 35, ends in "\" or ":" unless empty
  std::string bbsDir;         // 35, likewise
  std::string exclusionRule;  // 4
  // ANSI escape sequences from the colour table; empty for a number outside 1 to 128.
  std::string titleColour;
  std::string subtitleColour;
  std::string frameColour;
  std::string headerColour;
  std::string oddRowColour;
  std::string evenRowColour;
  std::string creditColour;
  // The same colours as PC text attributes (background * 16 + foreground): what the screens
  // and the page are drawn from; -1 for none.
  int titleAttribute = -1;
  int subtitleAttribute = -1;
  int frameAttribute = -1;
  int headerAttribute = -1;
  int oddRowAttribute = -1;
  int evenRowAttribute = -1;
  int creditAttribute = -1;
};

// The run's settings.
inline ConfigRecord Config;

// Turns line `lineNumber` (from 1) of TALLY.CFG into its field of `config`.
void ApplyConfigLine(ConfigRecord& config, int lineNumber, std::string_view line);

// What line `lineNumber` (from 1) holds, in a sysop's words.
std::string_view ConfigLineMeaning(int lineNumber);

// Lines 9 to 15 hold colours.
constexpr int kFirstColourLine = 9;

// The colour number that a colour line holds, 1 to 128; 0 for a line that holds none.
int ColourNumber(std::string_view line);

// Reads TALLY.CFG from the current directory into `config`: 0, or the open's error number.
int ReadConfigFile(ConfigRecord& config);

// Reads TALLY.CFG from the current directory into Config; fatal error 1 when it cannot be
// opened.
void ReadConfig();

}  // namespace tally::input
