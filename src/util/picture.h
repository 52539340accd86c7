// Dates and times laid out by a picture of at most 20 characters: the letters m, d, y (date)
// and h, m, s (time) are fields, t and e the am/pm letters, every other character is copied.
// A lower-case field letter that the value's digits do not reach shows "0", an upper-case
// one a blank.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tally::util {

constexpr std::size_t kMaxPictureLength = 20;
constexpr char kDateSeparator = '/';
constexpr char kTimeSeparator = ':';

// When true, t and e give "AM"/"PM" rather than "am"/"pm". The run sets it once.
inline bool UpperCaseAmPm = false;

// Month names, indexed 1 to 12; index 0 is empty.
constexpr std::array<std::string_view, 13> MonthNames = {
    "",     "January", "February",  "March",   "April",    "May",     "June",
    "July", "August",  "September", "October", "November", "December"};

// Every position holding `letter` in either case becomes `character`; a picture without
// the letter is returned unchanged.
std::string ReplacePictureLetter(std::string_view picture, char letter, char character);

// Writes `value` into the first run of `letter` (given in lower case; its first lower-case
// run, else its first upper-case one), keeping the value's last digits.
std::string MergePictureNumber(std::string_view picture, char letter, int value);

// The date of a day number (or kNoDate, which blanks the fields) laid out by the picture.
std::string FormatDateByPicture(std::string_view picture, std::int32_t dayNumber);

// A time of day (or kNoTime, which blanks the digits) laid out by the picture; with a t in
// the picture the hour is on the 12-hour clock.
std::string FormatTimeByPicture(std::string_view picture, std::int32_t time);

}  // namespace tally::util
