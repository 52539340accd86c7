// The two screens a run writes, the colour one (.CLR) and the plain one (.BBS), each from the
// list as it stands, into the display directory of line 6 under the name of line 7.
#pragma once

namespace tally::display {

// Fatal error 4 where the colour screen cannot be made.
void WriteAnsiDisplay();

// Fatal error 5 where the plain screen cannot be made.
void WritePlainDisplay();

}  // namespace tally::display
