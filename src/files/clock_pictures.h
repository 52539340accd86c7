// Today's date and the current time, from the system clock, laid out by a date or time picture:
// the time of an error log's entry and the date of a caller's line.
#pragma once

#include <string>
#include <string_view>

namespace tally::files {

std::string FormatToday(std::string_view picture);
std::string FormatNow(std::string_view picture);

}  // namespace tally::files
