/*
 * Builds the sequence from a reset, so no earlier brightness carries over, and then sets both
 * colours: attribute 30, foreground 14 on background 1, gives ESC "[0;1;33;44m".
 */
#include "util/colour_table.h"

#include "util/cp437.h"

namespace tally::util {

std::string ColourTable(int attribute) {
  const int foreground = attribute % 16;
  const int background = attribute / 16;
  std::string sequence{kEsc};
  sequence += "[0;";
  if (foreground >= 8) sequence += "1;";
  sequence += '3';
  sequence += static_cast<char>('0' + kAnsiDigitOfPcColour[foreground % 8]);
  sequence += ";4";
  sequence += static_cast<char>('0' + kAnsiDigitOfPcColour[background % 8]);
  sequence += 'm';
  return sequence;
}

}  // namespace tally::util
