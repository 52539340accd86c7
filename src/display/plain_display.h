// The .BBS display file: the list as it was before this run, without colour.
#pragma once

namespace tally::display {

// Writes displayDir + displayName + ".BBS" from TALLY.DAT; fatal error 5 when it cannot be
// created, 7 when TALLY.DAT cannot be opened (the previous screen then stays).
void WritePlainDisplay();

}  // namespace tally::display
