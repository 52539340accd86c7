// tally --check: what a run in this directory would read and write, and what would keep it
// from completing, told to the sysop who sets a board up. It writes nothing.
#pragma once

#include <string>

#include "check/check_report.h"

namespace tally::check {

// What the check finds, not yet printed.
Report BoardReport();

// Prints a text of the check's on standard output, escaped as the report is.
void PrintReport(const std::string& text);

// Reads TALLY.CFG and every file a run would read, looks at every file and directory a run
// would write, and prints on standard output how TALLY.CFG was read, line by line, the files
// with what stands there, the security rule in words, and the problems found, each with its
// fix. Ends the process: exit code 0 when a run would complete, 1 when it would not.
[[noreturn]] void CheckBoard();

}  // namespace tally::check
