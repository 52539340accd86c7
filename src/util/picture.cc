/*
 * Lays out dates and times by writing digits over the field letters of a picture. Both formatters
 * cut the picture to its greatest length, then pass one text through a step for each field. The
 * steps replace character for character, so positions found early stay valid. An absent date or
 * time has its field letters blanked instead.
 */
#include "util/picture.h"

#include "util/calendar.h"
#include "util/text.h"

namespace tally::util {

namespace {

bool IsLetter(char c, char letter) { return AsciiUpper(c) == AsciiUpper(letter); }

std::string CutPicture(std::string_view picture) {
  return std::string(picture.substr(0, kMaxPictureLength));
}

std::string ReplaceEvery(std::string text, char from, char to) {
  for (char& c : text) {
    if (c == from) c = to;
  }
  return text;
}

}  // namespace

std::string ReplacePictureLetter(std::string_view picture, char letter, char character) {
  std::string result(picture);
  for (char& c : result) {
    if (IsLetter(c, letter)) c = character;
  }
  return result;
}

// The digits go in from the right end of the run, so a short run keeps the last ones: 1995 in "yy"
// gives 95. For 7, "mm" gives 07, while "MM" gives a blank and 7, because the blanks that pad the
// number turn into zeros only over lower-case letters.
std::string MergePictureNumber(std::string_view picture, char letter, int value) {
  std::string result(picture);
  std::size_t first = result.find(letter);
  if (first == std::string::npos) first = result.find(AsciiUpper(letter));
  if (first == std::string::npos) return result;
  // The run may mix cases, since IsLetter ignores case; each position then follows its own case.
  std::size_t last = first;
  while (last + 1 < result.size() && IsLetter(result[last + 1], letter)) ++last;

  std::string digits = std::to_string(value);
  if (digits.size() < kMaxPictureLength) {
    digits.insert(0, kMaxPictureLength - digits.size(), ' ');
  }
  std::size_t fromRight = 0;
  for (std::size_t pos = last + 1; pos-- > 0 && IsLetter(result[pos], letter);) {
    if (fromRight == digits.size()) break;
    const char digit = digits[digits.size() - 1 - fromRight++];
    const bool lowerCase = result[pos] == letter;
    result[pos] = digit == ' ' && lowerCase ? '0' : digit;
  }
  return result;
}

std::string FormatDateByPicture(std::string_view picture, std::int32_t dayNumber) {
  std::string result = CutPicture(picture);
  if (dayNumber == kNoDate) {
    result = ReplacePictureLetter(result, 'm', ' ');
    result = ReplacePictureLetter(result, 'd', ' ');
    result = ReplacePictureLetter(result, 'y', ' ');
  } else {
    const Date date = DateOfDayNumber(dayNumber);
    result = MergePictureNumber(result, 'm', date.month);
    result = MergePictureNumber(result, 'd', date.day);
    result = MergePictureNumber(result, 'y', WidenYear(date.year));
  }
  return CutPicture(ReplaceEvery(result, '/', kDateSeparator));
}

std::string FormatTimeByPicture(std::string_view picture, std::int32_t time) {
  std::string result = CutPicture(picture);
  const TimeParts parts = SplitSeconds(time);
  int hour = parts.hour;

  const std::size_t tPosition = result.find('t');
  std::size_t ePosition = std::string::npos;
  char eLetter = 'm';
  if (tPosition != std::string::npos) {
    char tLetter = hour <= 11 ? 'a' : 'p';
    if (UpperCaseAmPm) {
      tLetter = AsciiUpper(tLetter);
      eLetter = 'M';
    }
    result[tPosition] = tLetter;
    ePosition = result.find('e');
    // Hour 0 shows as 12 and 13 as 1, while 12 stays. tLetter is chosen from the 24-hour value, so
    // it must be set before this.
    if (hour == 0) {
      hour = 12;
    } else if (hour > 12) {
      hour -= 12;
    }
  }

  if (time == kNoTime) {
    result = ReplacePictureLetter(result, 'h', ' ');
    result = ReplacePictureLetter(result, 'm', ' ');
    result = ReplacePictureLetter(result, 's', ' ');
  } else {
    result = MergePictureNumber(result, 'h', hour);
    result = MergePictureNumber(result, 'm', parts.minute);
    result = MergePictureNumber(result, 's', parts.second);
  }
  result = ReplaceEvery(result, ':', kTimeSeparator);
  // Written last: an m put here earlier could be taken for a minute field, and would be blanked
  // along with the others when there is no time.
  if (ePosition != std::string::npos) result[ePosition] = eLetter;
  return CutPicture(result);
}

}  // namespace tally::util
