// tally --history: the board's calls from TALLY.HIS, newest first. It writes nothing and takes
// no lock, so that no run waits for it.
#pragma once

#include <string>
#include <vector>

namespace tally::run {

// The arguments after --history, in code page 437 (platform::ArgumentInCp437): --name TEXT (the
// calls of callers whose name holds TEXT, in any letter case), --since YYYY-MM-DD (the calls of
// that day and after), --json. Prints the calls and ends the process: 0; 1 where there is no
// history to read; 2 for an argument it does not take.
[[noreturn]] void ListHistory(const std::vector<std::string>& arguments);

}  // namespace tally::run
