// The names of the program's own temporaries: each is named after the file whose place it is
// to take, then ".", a token of 16 hexadecimal digits, ".TMP". No sysop names a file so, and a
// later run may recognise one that a dead run left.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tally::util {

std::string TemporaryNameFor(std::string_view target, std::uint64_t token);

// Whether a directory's entry is a temporary for the file named `targetName` in it; `anyCase`
// for a system whose names ignore letter case.
bool IsTemporaryNameFor(std::string_view entry, std::string_view targetName, bool anyCase);

}  // namespace tally::util
