/*
 * Checks how the numbered lines of the configuration file become fields of a ConfigRecord. The
 * first tests hand single lines to ApplyConfigLine, so trimming, length cuts and colour numbers
 * are tried without a file. The fixture writes whole files and runs ReadConfig on them, which
 * shows where reading stops. ReadConfig leaves its result in the global Config, so the fixture
 * resets that before each read.
 */
#include "input/config.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/scratch_dir.h"
#include "util/colour_table.h"

namespace tally::input {
namespace {

using tally::testing::InDirectory;
using tally::testing::ScratchDir;

struct Case {
  int lineNumber;
  std::string line;
  // A pointer to member lets one table check a different field in each row.
  std::string ConfigRecord::*field;
  std::string want;
};

TEST(ApplyConfigLineTest, EachLineBecomesItsField) {
  // The file counts colours from 1 and the table from 0, so "16" must give entry 15.
  const std::string white = util::ColourTable(15);
  // A directory gains a backslash unless it is empty, ends in a backslash or colon, or already
  // fills 35 characters: 34 become 35 with the backslash, while 40 are cut to 35 and get none. A
  // rule holds four characters, so "1000<" loses its relation.
  const Case cases[] = {
      {2, "   My Board   ", &ConfigRecord::bbsTitle, "   My Board"},
      {2, "Forty characters of title, cut to 36 ch", &ConfigRecord::bbsTitle,
       "Forty characters of title, cut to 36"},
      {5, "  LASTTEN  ", &ConfigRecord::displayName, "LASTTEN"},
      {5, "ABCDEFGHIJKLMNOP", &ConfigRecord::displayName, "ABCDEFGHIJKL"},
      // A name ends at a NUL byte, as DOS ended it.
      {5, std::string("LAST\0TEN", 8), &ConfigRecord::displayName, "LAST"},
      {6, std::string("display\0junk", 12), &ConfigRecord::displayDir, "display\\"},
      {7, std::string("\0host", 5), &ConfigRecord::bbsDir, "host\\"},
      {6, " C:\\BBS\\DISP ", &ConfigRecord::displayDir, "C:\\BBS\\DISP\\"},
      {6, "C:\\BBS\\", &ConfigRecord::displayDir, "C:\\BBS\\"},
      {6, "C:", &ConfigRecord::displayDir, "C:"},
      {6, "   ", &ConfigRecord::displayDir, ""},
      {7, "/srv/bbs/", &ConfigRecord::bbsDir, "/srv/bbs/\\"},
      {7, std::string(34, 'd'), &ConfigRecord::bbsDir, std::string(34, 'd') + "\\"},
      {7, std::string(35, 'd'), &ConfigRecord::bbsDir, std::string(35, 'd')},
      {7, std::string(40, 'd'), &ConfigRecord::bbsDir, std::string(35, 'd')},
      {8, " 10< ", &ConfigRecord::exclusionRule, "10<"},
      {8, "1000<", &ConfigRecord::exclusionRule, "1000"},
      {9, "16", &ConfigRecord::titleColour, white},
      {10, " 16 ", &ConfigRecord::subtitleColour, white},
      {11, "+16", &ConfigRecord::frameColour, white},
      {12, "$10", &ConfigRecord::headerColour, white},
      {13, "\t16\t", &ConfigRecord::oddRowColour, white},
      {14, "1", &ConfigRecord::evenRowColour, util::ColourTable(0)},
      {15, "128", &ConfigRecord::creditColour, util::ColourTable(127)},
      {15, "65552", &ConfigRecord::creditColour, white},  // the low 16 bits: 16
      {9, "0", &ConfigRecord::titleColour, ""},
      {9, "129", &ConfigRecord::titleColour, ""},
      {9, "red", &ConfigRecord::titleColour, ""},
      {9, "1 6", &ConfigRecord::titleColour, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lineNumber) + ": " + c.line);
    ConfigRecord config;
    // With this start value, the rows that want "" prove that a bad colour number clears the
    // field.
    config.titleColour = "unset";
    ApplyConfigLine(config, c.lineNumber, c.line);
    EXPECT_EQ(config.*c.field, c.want);
  }
}

TEST(ApplyConfigLineTest, IgnoredLinesChangeNothing) {
  // "16" is also a valid colour number, so a line wrongly taken for a colour would show.
  for (int lineNumber : {1, 3, 4, 16}) {
    ConfigRecord config;
    ApplyConfigLine(config, lineNumber, "16");
    EXPECT_EQ(config.bbsTitle + config.displayName + config.titleColour + config.creditColour, "");
  }
}

// The stage on whole files: where reading stops.
class ReadConfigTest : public ::testing::Test {
 protected:
  ConfigRecord Read(std::string_view bytes) {
    dir_.Write("TALLY.CFG", bytes);
    InDirectory here(dir_.path());
    Config = ConfigRecord{};
    Config.bbsTitle = "left over";
    ReadConfig();
    return Config;
  }
  ScratchDir dir_;
};

TEST_F(ReadConfigTest, ReadsFifteenLinesAtMost) {
  std::string bytes;
  for (int line = 1; line <= 15; ++line) bytes += std::to_string(line) + "\r\n";
  bytes += "LINE16\r\n";
  const ConfigRecord config = Read(bytes);
  EXPECT_EQ(config.bbsTitle, "2");
  EXPECT_EQ(config.displayName, "5");
  EXPECT_EQ(config.displayDir, "6\\");
  EXPECT_EQ(config.exclusionRule, "8");
  EXPECT_EQ(config.creditColour, util::ColourTable(14));
}

TEST_F(ReadConfigTest, ShortFilesLeaveTheTitleEmpty) {
  // In the third file LF alone ends no line, so "b" does not become the title.
  for (std::string_view bytes : {"", "one line\r\n", "a\nb\nc\n", "x\x1A\r\ntitle\r\n"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(bytes)));
    EXPECT_EQ(Read(bytes).bbsTitle, "");
  }
}

TEST_F(ReadConfigTest, TheEndMarkEndsTheFileInsideALine) {
  const ConfigRecord config = Read("1\r\nBoard\r\n3\r\n4\r\nNAME\x1AMORE\r\nDIR\r\n");
  EXPECT_EQ(config.bbsTitle, "Board");
  EXPECT_EQ(config.displayName, "NAME");
  EXPECT_EQ(config.displayDir, "");
}

}  // namespace
}  // namespace tally::input
