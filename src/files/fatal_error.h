// The one way a run stops on a fatal condition: the error screen on the local console, an
// entry in TALLY.ERR, and exit code 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tally::files {

enum FatalErrorCode : std::uint8_t {
  kNoConfigFile = 1,
  kNoDoorInfoFile = 2,
  kNoArgument = 3,
  kCannotCreateAnsiDisplay = 4,
  kCannotCreatePlainDisplay = 5,
  kNoCallersLog = 6,
  kCannotOpenCallerList = 7,
  kCannotCreateListTemporary = 8,
  kCallerListHeld = 9,
  kCannotLockCallerList = 10,
};

// Paints the error screen for the code, appends its entry to TALLY.ERR (creating the file
// with its header when it does not exist) and ends the process with exit code 0, which the
// host that starts the program relies on.
// `displayName` is the screens' name of TALLY.CFG, which the two screens' messages give.
[[noreturn]] void FatalError(FatalErrorCode code, std::string_view displayName = {});

// The message the error screen shows for the code, which a run without a terminal writes as
// its one line: the words a sysop looks up in the README's table of messages.
std::string FatalScreenMessage(FatalErrorCode code, std::string_view displayName = {});

}  // namespace tally::files
