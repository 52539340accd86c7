/*
 * Trims the text first, then takes the parsed value only when the reader reports error position 0.
 */
#include "input/integer_or_zero.h"

#include "util/integer.h"
#include "util/text.h"

namespace tally::input {

std::int32_t IntegerOrZero(std::string_view text) {
  const util::IntegerReading reading = util::ReadInteger(util::TrimBoth(text));
  return reading.errorPosition == 0 ? reading.value : 0;
}

}  // namespace tally::input
