#include "util/colour_table.h"

#include "util/cp437.h"

namespace tally::util {

namespace {

// The ANSI colour digit of each PC colour 0 to 7: PC numbers blue first, ANSI red first.
constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

}  // namespace

std::string ColourTable(int attribute) {
  const int foreground = attribute % 16;
  const int background = attribute / 16;
  std::string sequence{kEsc};
  sequence += "[0;";
  if (foreground >= 8) sequence += "1;";
  sequence += '3';
  sequence += kAnsiDigit[foreground % 8];
  sequence += ";4";
  sequence += kAnsiDigit[background % 8];
  sequence += 'm';
  return sequence;
}

}  // namespace tally::util
