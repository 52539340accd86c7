// The .CLR display file: the list as it was before this run, in colour.
#pragma once

namespace tally::display {

// Writes displayDir + displayName + ".CLR" from TALLY.DAT; fatal error 4 when it cannot be
// created, 7 when TALLY.DAT cannot be opened (the previous screen then stays).
void WriteAnsiDisplay();

}  // namespace tally::display
