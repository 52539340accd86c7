/*
 * Checks the 20-line caller list screen from its parts upward: first the fixed texts and the row
 * layout, then the whole screen with colours and without. A list line is seven fields joined by
 * "_"; FitListLine and RowText turn it into a row of fixed columns, and the two builders are
 * compared line by line after SplitDosLines. The expected screens are put together with the same
 * shared helpers, so the bars are pinned by their literal bytes only in the first test. The two
 * screens differ on purpose in how they fill the node and in what they show for an empty line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/ansi_screen.h"
#include "display/plain_screen.h"
#include "display/screen_parts.h"
#include "support/board.h"
#include "util/colour_table.h"

namespace tally::display {
namespace {

const std::string kReset = "\x1B[m";
const std::string kOdd = util::ColourTable(10);
const std::string kEven = util::ColourTable(7);

// Colours as TALLY.CFG's lines 9 to 15 give them: colour number n is attribute n - 1.
input::ConfigRecord Colours() {
  input::ConfigRecord config;
  config.bbsTitle = "My Board";
  const int attributes[] = {14, 11, 9, 15, 10, 7, 13};
  for (int line = 9; line <= 15; ++line) {
    input::ApplyConfigLine(config, line, std::to_string(attributes[line - 9] + 1));
  }
  return config;
}

TEST(ScreenPartsTest, FixedTexts) {
  // 77 leaves room for one edge block on each side, which makes the 79 of the bars.
  EXPECT_EQ(kColumnHeader.size(), 77u);
  EXPECT_EQ(CreditLine().size(), 77u);
  EXPECT_EQ(CreditLine().substr(0, 21), "       TALLY v1.03 \xFA ");
  EXPECT_EQ(UpperBar(), std::string(79, '\xDC'));
  EXPECT_EQ(LowerBar(), std::string(79, '\xDF'));
}

TEST(ScreenPartsTest, RowsPutTheFieldsInTheirColumns) {
  // Offsets below count from 0 and the columns beside them from 1, so column 25 is offset 24.
  const std::string row =
      RowText(FitListLine("JOHN SMITH_SPRINGFIELD_ 2:35 PM_Mar 07_2400_EC_123"));
  ASSERT_EQ(row.size(), 79u);
  EXPECT_EQ(row.substr(1, 22), "JOHN SMITH            ");   // columns 2 to 23
  EXPECT_EQ(row.substr(24, 22), "SPRINGFIELD           ");  // 25 to 46
  EXPECT_EQ(row.substr(47, 8), " 2:35 PM");                 // 48 to 55
  EXPECT_EQ(row.substr(57, 6), "Mar 07");                   // 58 to 63
  EXPECT_EQ(row.substr(65, 5), " 2400");                    // 66 to 70
  EXPECT_EQ(row.substr(71, 2), "EC");                       // 72 to 73
  EXPECT_EQ(row.substr(76, 3), "123");                      // 77 to 79

  struct Case {
    std::string line, want;
  };
  // A short date is not filled to six: "Jun 1" stays as it is and "Jun" gets two blanks in front,
  // five characters each, so both rows are 76 long where a whole date with a one-digit node gives
  // 77.
  const Case cases[] = {
      // A short time gets three blanks in front and is cut to 8; an empty one is three blanks.
      {"A_B_2:35P_Mar 07_LOCAL_EC_1", std::string(1, ' ') + "A" + std::string(22, ' ') + "B" +
                                          std::string(21, ' ') + " " + "   2:35P" +
                                          "  Mar 07  LOCAL EC   1"},
      {"A_B_1234567_Jun 1_300_  _1", " A" + std::string(21, ' ') + " B" + std::string(21, ' ') +
                                         "    12345  Jun 1    300      1"},
      {"A_B_12:00 PM_Jun_300_  _1", " A" + std::string(21, ' ') + " B" + std::string(21, ' ') +
                                        " 12:00 PM    Jun    300      1"},
      // Control characters in list data show as blanks.
      {"EV\x1BIL_B\x07_12:00 PM_Jun 01_300_  _1", " EV IL" + std::string(17, ' ') + " B " +
                                                      std::string(20, ' ') +
                                                      " 12:00 PM  Jun 01    300      1"},
  };
  for (const Case& c : cases) {
    // Printed with escapes, since a case may hold control characters.
    SCOPED_TRACE(::testing::PrintToString(c.line));
    EXPECT_EQ(RowText(FitListLine(c.line)), c.want);
  }
}

TEST(AnsiScreenTest, LayoutColoursAndRows) {
  list::ListLines lines;
  lines[0] = "ONE_X_ 1:00 PM_Jan 01_2400_EC_7";
  lines[1] = "TWO_X_ 1:00 PM_Jan 01_2400_EC_12";
  lines[2] = "THREE_X_ 1:00 PM_Jan 01_2400_EC_1234";
  lines[4] = "______";
  const input::ConfigRecord config = Colours();
  const std::vector<std::string> got = testing::SplitDosLines(BuildAnsiScreen(config, lines));
  ASSERT_EQ(got.size(), 20u);
  EXPECT_EQ(got[0], "\x03\x02\x0C");
  // "My Board" leaves 71 of 79 blanks to share: 35 go left and the odd one goes right.
  EXPECT_EQ(got[1],
            config.titleColour + std::string(35, ' ') + "My Board" + std::string(36, ' ') + kReset);
  EXPECT_EQ(got[2], "");
  EXPECT_EQ(got[3], config.subtitleColour + CentredLine("Last Ten Callers") + kReset);
  EXPECT_EQ(got[4], config.frameColour + UpperBar() + kReset);
  EXPECT_EQ(got[5], config.frameColour + "\xDB" + config.headerColour + std::string(kColumnHeader) +
                        config.frameColour + "\xDB" + kReset);
  EXPECT_EQ(got[6], config.frameColour + LowerBar() + kReset);
  // Nodes fill to three with two blanks: 7 and two blanks, 12 and one, 1234 cut to 123.
  EXPECT_EQ(got[7].substr(0, kOdd.size()), kOdd);
  // The last six characters are three of node and the three of kReset.
  EXPECT_EQ(got[7].substr(got[7].size() - 6), "7  " + kReset);
  EXPECT_EQ(got[8].substr(0, kEven.size()), kEven);
  EXPECT_EQ(got[8].substr(got[8].size() - 6), "12 " + kReset);
  EXPECT_EQ(got[9].substr(got[9].size() - 6), "123" + kReset);
  // An empty line at an even place is a blank row in the odd colour.
  EXPECT_EQ(got[10], kOdd + std::string(79, ' ') + kReset);
  // A line of separators only is not empty: every field empty, 67 blanks.
  EXPECT_EQ(got[11], kOdd + std::string(67, ' ') + kReset);
  EXPECT_EQ(got[16], kOdd + std::string(79, ' ') + kReset);
  EXPECT_EQ(got[17], config.frameColour + UpperBar() + kReset);
  EXPECT_EQ(got[18], config.frameColour + "\xDB" + config.creditColour + CreditLine() +
                         config.frameColour + "\xDB" + kReset);
  EXPECT_EQ(got[19], config.frameColour + LowerBar() + kReset + "\x10");
}

TEST(AnsiScreenTest, EmptyTitleAndMissingColours) {
  input::ConfigRecord config;  // every colour empty: nothing is written in their place
  const std::vector<std::string> got =
      testing::SplitDosLines(BuildAnsiScreen(config, list::ListLines{}));
  // The reset is still written when no colour came before it.
  EXPECT_EQ(got[1], std::string(79, ' ') + kReset);
  EXPECT_EQ(got[7], std::string(79, ' ') + kReset);
}

TEST(PlainScreenTest, LayoutWithoutEscapes) {
  list::ListLines lines;
  lines[0] = "ONE_X_ 1:00 PM_Jan 01_2400_EC_7";
  lines[1] = "TWO_X_ 1:00 PM_Jan 01_2400_EC_12";
  lines[2] = "THREE_X_ 1:00 PM_Jan 01_2400_EC_1234";
  lines[3] = "FOUR_X_ 1:00 PM_Jan 01_2400_EC_";
  lines[4] = "______";
  const std::string screen = BuildPlainScreen("", lines);
  // No escape at all means no reset at the line ends either.
  EXPECT_EQ(screen.find('\x1B'), std::string::npos);
  const std::vector<std::string> got = testing::SplitDosLines(screen);
  ASSERT_EQ(got.size(), 20u);
  EXPECT_EQ(got[0], "\x03\x02\x0C");
  EXPECT_EQ(got[1], std::string(79, ' '));
  EXPECT_EQ(got[3], CentredLine("Last Ten Callers"));
  EXPECT_EQ(got[4], UpperBar());
  EXPECT_EQ(got[5], "\xDB" + std::string(kColumnHeader) + "\xDB");
  EXPECT_EQ(got[6], LowerBar());
  // The node starts at offset 76 and is filled only to two here, so "7" gives 78 characters, while
  // "123" gives the full 79.
  EXPECT_EQ(got[7].size(), 78u);
  EXPECT_EQ(got[7].substr(76), "7 ");
  EXPECT_EQ(got[8].substr(76), "12");
  EXPECT_EQ(got[9].substr(76), "123");
  EXPECT_EQ(got[10].substr(71), "EC    ");  // an empty node is one blank
  // 65 characters come before the node and an empty node adds one; the colour screen adds two,
  // hence its 67.
  EXPECT_EQ(got[11], std::string(66, ' '));
  EXPECT_EQ(got[12], std::string(66, ' '));  // an empty line goes through the fields too
  EXPECT_EQ(got[17], UpperBar());
  EXPECT_EQ(got[18], "\xDB" + CreditLine() + "\xDB");
  EXPECT_EQ(got[19], LowerBar() + "\x10");
}

}  // namespace
}  // namespace tally::display
