// ANSI escape sequences for the PC text attributes 0 to 127 (background * 16 + foreground).
#pragma once

#include <string>

namespace tally::util {

constexpr int kColourTableSize = 128;

// ESC "[0;" then "1;" for the bright foregrounds 8 to 15, "3" and the foreground's ANSI
// digit, ";4" and the background's, "m". `attribute` must be 0 to 127.
std::string ColourTable(int attribute);

}  // namespace tally::util
