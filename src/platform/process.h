// Ending the process.
#pragma once

namespace tally::platform {

// Flushes the text files still open for writing, then ends the process.
[[noreturn]] void EndProcess(int exitCode);

}  // namespace tally::platform
