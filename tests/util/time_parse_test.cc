#include "util/time_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "util/calendar.h"

namespace tally::util {
namespace {

TEST(ParseTimeByPictureTest, TwentyFourHourPicture) {
  struct Case {
    std::string_view text;
    std::int32_t want;
  };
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
  const Case cases[] = {
      {"01:00:00 PM", TimeToSeconds(13, 0, 0)},
      {"12:00:00 PM", TimeToSeconds(12, 0, 0)},
      {"12:30:00 AM", TimeToSeconds(0, 30, 0)},
      {"11:00:00 am", TimeToSeconds(11, 0, 0)},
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

TEST(ReadPictureNumberTest, FieldsAndLengths) {
  EXPECT_EQ(ReadPictureNumber("HH:mm", "21:05", 'm'), 5);
  EXPECT_EQ(ReadPictureNumber("HH:mm", "21:05", 's'), 0);   // no such field
  EXPECT_EQ(ReadPictureNumber("HH:mm", "21:5", 'h'), 0);    // lengths differ
  EXPECT_EQ(ReadPictureNumber("HH:mm", "  :05", 'h'), -1);  // blanks only
  EXPECT_TRUE(IsValidTime(23, 60, 60));
  EXPECT_FALSE(IsValidTime(24, 0, 0));
  EXPECT_FALSE(IsValidTime(0, 61, 0));
}

}  // namespace
}  // namespace tally::util
