// Reading a time of day back from a text laid out by a time picture.
#pragma once

#include <cstdint>
#include <string_view>

namespace tally::util {

// The number in the text under the first run of `letter` (either case), blanks skipped:
// 0 when the picture lacks the letter or the lengths differ, -1 when it is no number.
std::int16_t ReadPictureNumber(std::string_view picture, std::string_view text, char letter);

// 0 to 23 hours; minutes and seconds 0 to 60 (60 is accepted).
bool IsValidTime(int hour, int minute, int second);

// Seconds since midnight, or kNoTime when the text holds no valid time under the picture.
// Characters outside the fields, t and e are not compared with the picture.
std::int32_t ParseTimeByPicture(std::string_view picture, std::string_view text);

}  // namespace tally::util
