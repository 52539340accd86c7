/*
 * Checks how times and dates are written into pictures, where runs of letters mark the fields and
 * other characters stay. The time tests depend on the process-wide UpperCaseAmPm, which the
 * fixture resets so that no test inherits another's setting. The helpers that fill or blank a
 * single field are tested directly as well.
 */
#include "util/picture.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "util/calendar.h"

namespace tally::util {
namespace {

// Restores the process-wide am/pm setting after each test.
class PictureTest : public ::testing::Test {
 protected:
  void TearDown() override { UpperCaseAmPm = false; }
};

struct TimeCase {
  std::string_view picture;
  std::int32_t time;
  std::string_view want;
};

TEST_F(PictureTest, TimesWithUpperCaseAmPm) {
  UpperCaseAmPm = true;
  // A t in the picture selects the 12-hour clock: 75900 is 21:05 and becomes 9:05 PM, while 420 is
  // 0:07 and becomes 12:07 AM. Capital HH pads with a blank, small hh with a zero. kNoTime blanks
  // the numbers but still writes AM.
  const TimeCase cases[] = {
      {"hh:mm:ss te", TimeToSeconds(21, 5, 9), "09:05:09 PM"},
      {"hh:mm:ss te", 0, "12:00:00 AM"},
      {"hh:mm:ss te", TimeToSeconds(12, 30, 0), "12:30:00 PM"},
      {"hh:mm:ss te", TimeToSeconds(9, 25, 7), "09:25:07 AM"},
      {"hh:mm:ss te", TimeToSeconds(0, 30, 0), "12:30:00 AM"},
      {"hh:mm:ss te", TimeToSeconds(11, 59, 59), "11:59:59 AM"},
      {"hh:mm:ss te", TimeToSeconds(23, 59, 59), "11:59:59 PM"},
      {"HH:mm te", TimeToSeconds(11, 0, 0), "11:00 AM"},
      {"HH:mm te", 75900, " 9:05 PM"},
      {"HH:mm te", 32700, " 9:05 AM"},
      {"HH:mm te", 420, "12:07 AM"},
      {"HH:mm te", 43200, "12:00 PM"},
      {"HH:mm te", kNoTime, "  :   AM"},
      {"hh:mm:ss te", kNoTime, "  :  :   AM"},
      {"HH:mm", 75900, "21:05"},      // without t: the 24-hour clock
      {"HH:mm e", 75900, "21:05 e"},  // and e is an ordinary character
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " " + std::to_string(c.time));
    EXPECT_EQ(FormatTimeByPicture(c.picture, c.time), c.want);
  }
}

TEST_F(PictureTest, LowerCaseAmPmUntilTheRunSwitches) {
  // Nothing is set here: this relies on the flag being false, as TearDown leaves it.
  EXPECT_EQ(FormatTimeByPicture("hh:mm:ss te", TimeToSeconds(21, 5, 9)), "09:05:09 pm");
  EXPECT_EQ(FormatTimeByPicture("hh:mm:ss te", TimeToSeconds(9, 5, 9)), "09:05:09 am");
}

TEST_F(PictureTest, Dates) {
  struct Case {
    std::string_view picture;
    int day, month, year;
    std::string_view want;
  };
  // The run's length sets the width: two places keep the last two digits of 2024, six places pad
  // it on the left. In the last case the d of "date" survives because the first run of d is
  // already used.
  const Case cases[] = {
      {"mm/dd/yy", 21, 12, 2024, "12/21/24"},
      {"mm/dd/yy", 5, 3, 2024, "03/05/24"},
      {"mm/dd/yy", 1, 1, 2000, "01/01/00"},
      {"mm/dd", 5, 3, 2024, "03/05"},
      {"MM/DD/YY", 5, 3, 2024, " 3/ 5/24"},
      {"yyyy", 5, 3, 2024, "2024"},
      {"YYYYYY", 5, 3, 2024, "  2024"},
      {"mm mm", 5, 3, 2024, "03 mm"},  // only the first run is filled
      {"dd.mm.yy is the date of", 5, 3, 2024, "05.03.24 is the date"},  // cut to 20
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture));
    EXPECT_EQ(FormatDateByPicture(c.picture, DayNumber(c.day, c.month, c.year)), c.want);
  }
  // Without a date the fields turn blank and the separators stay.
  EXPECT_EQ(FormatDateByPicture("mm/dd/yy", kNoDate), "  /  /  ");
}

TEST_F(PictureTest, MergeWalksTheWholeRunInEitherCase) {
  // The letter in the padded place decides the fill: H gives a blank, h a zero.
  EXPECT_EQ(MergePictureNumber("Hh", 'h', 5), " 5");
  EXPECT_EQ(MergePictureNumber("hH", 'h', 5), "05");
  EXPECT_EQ(MergePictureNumber("yy", 'y', 2024), "24");
  EXPECT_EQ(MergePictureNumber("x", 'y', 1), "x");
  EXPECT_EQ(ReplacePictureLetter("HH:mm", 'h', ' '), "  :mm");
  EXPECT_EQ(ReplacePictureLetter("ab", 'h', ' '), "ab");
}

TEST_F(PictureTest, MonthNames) {
  // Names are indexed by month number, from 1.
  EXPECT_EQ(MonthNames[1], "January");
  EXPECT_EQ(MonthNames[9], "September");
  EXPECT_EQ(MonthNames[12], "December");
}

}  // namespace
}  // namespace tally::util
