// tally --mend: makes the changes that tally --check can make safely itself, to the sysop's own
// files of the board.
#pragma once

namespace tally::check {

// Under the board's lock, so that no run writes meanwhile: gives TALLY.CFG and TALLY.DAT lines
// that end in CR LF, and turns either from UTF-8 into code page 437 where every character of
// it has a place there. Each is replaced whole, keeping its owner, permissions and attributes;
// one that changed while it was being mended is left as it is. Says what it changed, then what
// the check still finds that only the sysop can mend. Ends the process: exit code 0 when a run
// would now complete and nothing was left unmended, else 1.
[[noreturn]] void MendBoard();

}  // namespace tally::check
