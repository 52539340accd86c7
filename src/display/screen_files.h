// The two screens a run writes, the colour one (.CLR) and the plain one (.BBS), from the list
// as it stands, into the display directory of line 6 under the name of line 7.
#pragma once

namespace tally::display {

// Fatal error 4 where the colour screen cannot be made, 5 where the plain one cannot, 7 where
// the list cannot be read (the screens then stay as they were).
void WriteScreens();

}  // namespace tally::display
