// The program's entry: checks the command line and runs the six stages in their order.
#pragma once

namespace tally::run {

// Ends the process: exit code 0 after a complete run or a fatal error.
[[noreturn]] void RunMain();

}  // namespace tally::run
