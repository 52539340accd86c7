// The integer readers: decimal or "$" hexadecimal, with an error position on failure.
#pragma once

#include <cstdint>
#include <string_view>

namespace tally::util {

struct IntegerReading {
  std::int32_t value = 0;
  // 0 on success; else the 1-based position of the first character that does not fit, one
  // past the end when the text ends too early, or the digit at which the number overflows.
  int errorPosition = 0;
};

// Reads leading spaces, an optional sign, then decimal digits (magnitude at most 2^31 - 1)
// or "$" and at most eight significant hexadecimal digits (two's complement), which must
// run to the end of the text.
IntegerReading ReadInteger(std::string_view text);

// Drops trailing spaces and reads the rest with ReadInteger. On success `value` is the low
// 16 bits of the number and the result true; on failure `value` is the error position.
bool ParseInteger(std::string_view text, std::int16_t& value);

}  // namespace tally::util
