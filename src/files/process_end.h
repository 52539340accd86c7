// The end of the process.
#pragma once

namespace tally::files {

// Tidies up the files (FinishFiles), gives the console back its colours, then ends the
// process.
[[noreturn]] void EndProcess(int exitCode);

}  // namespace tally::files
