// What the program says to a person who asks it with --help or --version.
#pragma once

#include <string>
#include <string_view>

namespace tally::run {

// What the program does, its argument, where it reads its files and where to read more.
std::string UsageText();

// "tally 1.03".
std::string_view VersionLine();

}  // namespace tally::run
