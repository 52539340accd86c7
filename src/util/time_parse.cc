/*
 * Turns a text such as "09:05 PM", laid out by a picture of letters, into seconds.
 * ParseTimeByPicture has ReadPictureNumber take hour, minute and second from the columns under h,
 * m and s, then applies the markers under t and e, and lets IsValidTime judge the result before
 * TimeToSeconds converts it. Columns are matched by position, which is why picture and text are
 * cut to the same length limit.
 */
#include "util/time_parse.h"

#include <string>

#include "util/calendar.h"
#include "util/integer.h"
#include "util/picture.h"
#include "util/text.h"

namespace tally::util {

namespace {

// A position the text does not reach counts as a blank.
char CharacterAt(std::string_view text, std::size_t pos) {
  return pos < text.size() ? text[pos] : ' ';
}

}  // namespace

std::int16_t ReadPictureNumber(std::string_view picture, std::string_view text, char letter) {
  const char upper = AsciiUpper(letter);
  std::size_t pos = 0;
  while (pos < picture.size() && AsciiUpper(picture[pos]) != upper) ++pos;
  if (pos == picture.size() || text.size() != picture.size()) return 0;
  std::string taken;
  for (; pos < picture.size() && AsciiUpper(picture[pos]) == upper; ++pos) {
    // Blanks are dropped wherever they stand in the run, so " 9" under "hh" reads as "9".
    if (text[pos] != ' ') taken += text[pos];
  }
  const IntegerReading reading = ReadInteger(taken);
  if (reading.errorPosition != 0) return -1;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(reading.value));
}

bool IsValidTime(int hour, int minute, int second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 60 && second >= 0 && second <= 60;
}

std::int32_t ParseTimeByPicture(std::string_view picture, std::string_view text) {
  picture = picture.substr(0, kMaxPictureLength);
  text = text.substr(0, kMaxPictureLength);
  int hour = ReadPictureNumber(picture, text, 'h');
  const int minute = ReadPictureNumber(picture, text, 'm');
  const int second = ReadPictureNumber(picture, text, 's');
  if (hour == -1 || minute == -1 || second == -1) return kNoTime;

  const std::size_t tPosition = picture.find('t');
  if (tPosition != std::string_view::npos) {
    const char marker = AsciiUpper(CharacterAt(text, tPosition));
    // A 12-hour clock has no hour 0, which is also what a picture without h or a length mismatch
    // yields.
    if (hour == 0 || hour > 12) return kNoTime;
    if (marker == 'P') {
      // 9 PM becomes 21, while 12 PM is noon and stays 12.
      if (hour != 12) hour += 12;
    } else if (marker == 'A' || marker == ' ') {
      // 12 AM is midnight, hour 0; a blank marker is taken as AM.
      if (hour == 12) hour = 0;
    } else {
      return kNoTime;
    }
  }
  const std::size_t ePosition = picture.find('e');
  if (ePosition != std::string_view::npos) {
    const char marker = AsciiUpper(CharacterAt(text, ePosition));
    if (marker != 'M' && marker != ' ') return kNoTime;
  }
  if (!IsValidTime(hour, minute, second)) return kNoTime;
  return TimeToSeconds(hour, minute, second);
}

}  // namespace tally::util
