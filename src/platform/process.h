// Ending the process.
#pragma once

namespace tally::platform {

// Flushes the text files still open for writing, gives the console back its colours, then
// ends the process.
[[noreturn]] void EndProcess(int exitCode);

}  // namespace tally::platform
