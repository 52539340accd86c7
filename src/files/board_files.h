// The names of the board's files, as every run and the check name them.
#pragma once

#include <string_view>

namespace tally::files {

constexpr std::string_view kConfigName = "TALLY.CFG";        // the current directory's
constexpr std::string_view kDoorInfoName = "MGDOORS.DAT";    // the host's directory's
constexpr std::string_view kCallersLogName = "CALLERS.TMP";  // likewise
constexpr std::string_view kListName = "TALLY.DAT";
constexpr std::string_view kListTemporaryName = "LASTCALL.TMP";
constexpr std::string_view kErrorLogName = "TALLY.ERR";
constexpr std::string_view kHistoryName = "TALLY.HIS";       // where the options keep the history
constexpr std::string_view kColourScreenExtension = ".CLR";  // after the screens' name
constexpr std::string_view kPlainScreenExtension = ".BBS";

// Every run opens it and none replaces it: the list's lock is a byte of it.
constexpr std::string_view kLockAnchor = kConfigName;

}  // namespace tally::files
