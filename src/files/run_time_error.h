// Run-time I/O errors: a file operation that failed where nothing else handles it ends the
// process at once with one console line, "Runtime error N: ...", and the exit code N.
#pragma once

#include <string>
#include <string_view>

namespace tally::files {

// The program's own error numbers, as on DOS.
constexpr int kDiskWriteError = 101;  // a write cut short, or a full disk
constexpr int kFileNotOpen = 103;
constexpr int kFileNotOpenForInput = 104;
constexpr int kFileNotOpenForOutput = 105;

[[noreturn]] void FailRunTime(int code, std::string_view what, std::string_view file);

// A failure with the operating system's error number; a full disk gives 101.
[[noreturn]] void FailOnOsError(int osError, std::string_view what, std::string_view file);

// The line FailOnOsError writes, for a check to quote.
std::string OsErrorLine(int osError, std::string_view what, std::string_view file);

}  // namespace tally::files
