/*
 * Checks the escape sequences that ColourTable gives for colour attributes, first against
 * written-out entries and then against a rule that rebuilds each entry.
 */
#include "util/colour_table.h"

#include <gtest/gtest.h>

#include <string>

namespace tally::util {
namespace {

const std::string kEscape = "\x1B";

TEST(ColourTableTest, KnownEntries) {
  struct Case {
    int attribute;
    std::string want;
  };
  const Case cases[] = {
      {0, kEscape + "[0;30;40m"},     {7, kEscape + "[0;37;40m"},  {8, kEscape + "[0;1;30;40m"},
      {15, kEscape + "[0;1;37;40m"},  {16, kEscape + "[0;30;44m"}, {0x1E, kEscape + "[0;1;33;44m"},
      {127, kEscape + "[0;1;37;47m"}, {1, kEscape + "[0;34;40m"},  {4, kEscape + "[0;31;40m"},
      {0x46, kEscape + "[0;33;41m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    EXPECT_EQ(ColourTable(c.attribute), c.want);
  }
}

TEST(ColourTableTest, EveryEntryFollowsTheRule) {
  // Indexed by the attribute's colour, giving the ANSI digit. For 0x1E the foreground is 14, so it
  // is bright with digit ansi[6] = 3, and the background is ansi[1] = 4: "[0;1;33;44m".
  const char ansi[] = "04261537";
  for (int attribute = 0; attribute < kColourTableSize; ++attribute) {
    SCOPED_TRACE(attribute);
    const int foreground = attribute % 16;
    const std::string want = kEscape + "[0;" + (foreground >= 8 ? "1;" : "") + "3" +
                             ansi[foreground % 8] + ";4" + ansi[attribute / 16] + "m";
    EXPECT_EQ(ColourTable(attribute), want);
    // The "1;" of a bright foreground accounts for the two extra characters.
    EXPECT_EQ(ColourTable(attribute).size(), foreground >= 8 ? 12u : 10u);
  }
}

}  // namespace
}  // namespace tally::util
