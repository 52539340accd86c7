/*
 * Checks the reading of times from text by a picture, the reverse of FormatTimeByPicture. The
 * picture gives each field's place, and the result is seconds since midnight or kNoTime. One test
 * sends every hour through both directions, and the last covers the field reader and the range
 * check directly.
 */
#include "util/time_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "util/calendar.h"
#include "util/picture.h"

namespace tally::util {
namespace {

TEST(ParseTimeByPictureTest, TwentyFourHourPicture) {
  struct Case {
    std::string_view text;
    std::int32_t want;
  };
  // 60 minutes are accepted and carry over, so 12:60 is 13:00 or 46800, but 61 are refused. The
  // separator is not compared, as 21-05 shows. Text shorter than the picture, like "9:05", reads
  // as 0, which is midnight and not kNoTime.
  const Case cases[] = {
      {"21:05", 75900},
      {" 9:05", 32700},
      {"09:05", 32700},
      {"  :05", kNoTime},
      {"12:60", 46800},
      {"13:00", 46800},
      {"24:00", kNoTime},
      {"21-05", 75900},
      {"9:05 ", kNoTime},
      {"9:05", 0},
      {"00:10", 600},
      {"14:61", kNoTime},
      {std::string_view("\0\0\0\0\0", 5), kNoTime},
      {std::string_view("14:35", 5), 52500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(ParseTimeByPicture("HH:mm", c.text), c.want);
  }
}

TEST(ParseTimeByPictureTest, AmPmLetters) {
  struct Case {
    std::string_view text;
    std::int32_t want;
  };
  // 12 AM is hour 0 and 12 PM is noon. A blank in place of A or P leaves the hour as written;
  // other letters, hour 0 and hour 13 give kNoTime.
  const Case cases[] = {
      {"01:00:00 PM", TimeToSeconds(13, 0, 0)},
      {"12:00:00 PM", TimeToSeconds(12, 0, 0)},
      {"12:30:00 AM", TimeToSeconds(0, 30, 0)},
      {"11:00:00 am", TimeToSeconds(11, 0, 0)},
      {"11:59:59 AM", TimeToSeconds(11, 59, 59)},
      {"11:59:59 PM", TimeToSeconds(23, 59, 59)},
      {"05:00:00  M", TimeToSeconds(5, 0, 0)},
      {"00:00:00 AM", kNoTime},
      {"13:00:00 PM", kNoTime},
      {"00:00:00 PM", kNoTime},
      {"05:00:00 XM", kNoTime},
      {"05:00:00 AX", kNoTime},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(ParseTimeByPicture("hh:mm:ss te", c.text), c.want);
  }
}

// Every hour of the day through the 12-hour clock and back, with the letter for its half.
TEST(ParseTimeByPictureTest, EveryHourBothWays) {
  // The setting is process-wide and this test has no fixture, so it is put back at the end. The
  // loop uses EXPECT, which does not leave the function early on a failure.
  UpperCaseAmPm = true;
  for (int hour = 0; hour < 24; ++hour) {
    SCOPED_TRACE(hour);
    const std::int32_t time = TimeToSeconds(hour, 7, 30);
    const std::string text = FormatTimeByPicture("hh:mm:ss te", time);
    // The letters start at offset 9 of the picture.
    EXPECT_EQ(text.substr(9), hour < 12 ? "AM" : "PM");
    // Joined by append: GCC 12 takes "x" + a temporary for an overlapping copy.
    std::string twelve(hour % 12 < 10 ? "0" : "");
    twelve.append(std::to_string(hour % 12));
    // Hours 0 and 12 both show as 12; hour 15 shows as 03.
    EXPECT_EQ(text.substr(0, 2), hour % 12 == 0 ? "12" : twelve);
    EXPECT_EQ(ParseTimeByPicture("hh:mm:ss te", text), time);
  }
  UpperCaseAmPm = false;
}

TEST(ReadPictureNumberTest, FieldsAndLengths) {
  EXPECT_EQ(ReadPictureNumber("HH:mm", "21:05", 'm'), 5);
  EXPECT_EQ(ReadPictureNumber("HH:mm", "21:05", 's'), 0);   // no such field
  EXPECT_EQ(ReadPictureNumber("HH:mm", "21:5", 'h'), 0);    // lengths differ
  // A blank field gives -1, which sets it apart from the 0 of a missing field or a length
  // mismatch.
  EXPECT_EQ(ReadPictureNumber("HH:mm", "  :05", 'h'), -1);  // blanks only
  EXPECT_TRUE(IsValidTime(23, 60, 60));
  EXPECT_FALSE(IsValidTime(24, 0, 0));
  EXPECT_FALSE(IsValidTime(0, 61, 0));
}

}  // namespace
}  // namespace tally::util
