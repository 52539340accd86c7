// The lenient number reader of the input files.
#pragma once

#include <cstdint>
#include <string_view>

namespace tally::input {

// The signed number the trimmed text holds, or 0 for anything that is not a number.
std::int32_t IntegerOrZero(std::string_view text);

}  // namespace tally::input
