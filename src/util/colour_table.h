// ANSI escape sequences for the PC text attributes 0 to 127 (background * 16 + foreground).
#pragma once

#include <string>

namespace tally::util {

constexpr int kColourTableSize = 128;

// PC colour numbers run blue first, ANSI colour digits red first: the ANSI digit of each PC
// colour 0 to 7, and, as the order swaps the same pairs both ways, the PC colour of each digit.
constexpr int kAnsiDigitOfPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int PcColourOfAnsiDigit(int digit) { return kAnsiDigitOfPcColour[digit]; }

// ESC "[0;" then "1;" for the bright foregrounds 8 to 15, "3" and the foreground's ANSI
// digit, ";4" and the background's, "m". `attribute` must be 0 to 127.
std::string ColourTable(int attribute);

}  // namespace tally::util
