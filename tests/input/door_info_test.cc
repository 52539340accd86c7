/*
 * Checks the way from the host's door file to the decision to exclude the caller. Single lines
 * pass through ApplyDoorInfoLine into a DoorInfoReading, which FinishDoorInfo turns into the
 * record compared; the exclusion rule is tried apart from any file. The last tests run
 * ReadDoorInfo on real files. It takes the directory and the rule from the global Config, which
 * must be set first, and leaves its results in DoorInfo and ExcludeCaller.
 */
#include "input/door_info.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "input/config.h"
#include "support/scratch_dir.h"

namespace tally::input {
namespace {

using tally::testing::ScratchDir;

// A door file whose line n is `lines[n - 1]`.
std::string DoorFile(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::vector<std::string> TypicalLines() {
  // Each line made whole and moved in: GCC 12 sees an overlap in assigning a literal in place.
  std::vector<std::string> lines(34, "0");
  lines[1] = std::string("JOHN Q PUBLIC");
  lines[4] = std::string("2400");
  lines[10] = std::string("20");
  lines[20] = std::string("TRUE");
  lines[23] = std::string("3");
  lines[31] = std::string("SPRINGFIELD");
  return lines;
}

// Starts from a fresh reading each time, so no earlier line can affect the field under test.
DoorInfoRecord Apply(int lineNumber, std::string_view line) {
  DoorInfoReading reading;
  ApplyDoorInfoLine(reading, lineNumber, line);
  return FinishDoorInfo(reading);
}

TEST(DoorInfoTest, LinesBecomeFields) {
  EXPECT_EQ(Apply(2, "  JOHN Q PUBLIC  ").callerName, "JOHN Q PUBLIC");
  EXPECT_EQ(Apply(2, std::string(30, 'N')).callerName, std::string(22, 'N'));
  EXPECT_EQ(Apply(32, " SPRINGFIELD ").callingFrom, "SPRINGFIELD");
  EXPECT_EQ(Apply(11, "10000").securityLevel, "1000");

  struct BaudCase {
    std::string_view line, want;
  };
  // Only a lone 0, once trimmed, means a local call; "00" stays as text, and longer speeds are cut
  // to five characters.
  for (const BaudCase& c :
       {BaudCase{" 0 ", "LOCAL"}, {"00", "00"}, {"115200", "11520"}, {"2400", "2400"}}) {
    EXPECT_EQ(Apply(5, c.line).baudText, c.want) << c.line;
  }
  struct FlagCase {
    std::string_view line, want;
  };
  // After trimming, the word must be exactly TRUE in capitals; anything else gives two blanks, not
  // an empty text.
  for (const FlagCase& c : {FlagCase{"  TRUE  ", "EC"},
                            {"true", "  "},
                            {"True", "  "},
                            {"TRUEX", "  "},
                            {"FALSE", "  "},
                            {"", "  "}}) {
    EXPECT_EQ(Apply(21, c.line).ecText, c.want) << c.line;
  }
  struct NodeCase {
    std::string_view line;
    std::int16_t want;
  };
  // Only the low 16 bits count: 65537 is 65536 + 1 and gives node 1. Text that is no number gives
  // 0.
  for (const NodeCase& c : {NodeCase{" 3 ", 3}, {"-2", -2}, {"x1", 0}, {"65537", 1}, {"", 0}}) {
    EXPECT_EQ(Apply(24, c.line).nodeNumber, c.want) << c.line;
  }
}

TEST(DoorInfoTest, UnreadLinesLeaveEmptyFields) {
  const DoorInfoRecord record = FinishDoorInfo(DoorInfoReading{});
  EXPECT_EQ(record.callerName, "");
  EXPECT_EQ(record.baudText, "");
  EXPECT_EQ(record.ecText, "  ");
  EXPECT_EQ(record.nodeNumber, 0);
}

TEST(ExclusionRuleTest, LevelAgainstRule) {
  struct Case {
    std::string_view rule, level;
    bool excluded;
  };
  // The relation must be the last character, or nobody is excluded. The number is the text before
  // the first relation sign, so "5<<" compares with 5. Text that is no number counts as the place
  // where it fails: "N/A" counts as 1, which is below 5, and a bare "<" means below 1.
  const Case cases[] = {
      {"10<", "9", true},  {"10<", "10", false},  {"10>", "11", true}, {"10>", "10", false},
      {"10=", "10", true}, {"10=", "9", false},   {"10", "0", false},  {"", "0", false},
      {"10", "-5", false}, {"<", "0", true},      {"<", "1", false},   {"<", "-3", true},
      {"<5<", "0", true},  {"<5<", "1", false},   {"5<<", "4", true},  {"1000", "1", false},
      {"N/A<", "0", true}, {"5<", "N/A", true},   {"-1>", "0", true},  {"-1>", "-1", false},
      {"10 <", "9", true}, {"255=", "255", true}, {"10x", "1", false}, {"10<", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " level " + std::string(c.level));
    EXPECT_EQ(MatchesExclusionRule(c.rule, c.level), c.excluded);
  }
}

TEST(ReadDoorInfoTest, ReadsTheHostsFileAndAppliesTheRule) {
  ScratchDir dir;
  std::vector<std::string> lines = TypicalLines();
  lines.resize(40, "0");
  lines[34] = "TRUE";  // line 35 is never read
  dir.Write("MGDOORS.DAT", DoorFile(lines));
  Config = ConfigRecord{};
  Config.bbsDir = dir.path() + "\\";
  // The caller's level is 20, below 30, so this rule must exclude him.
  Config.exclusionRule = "30<";
  ReadDoorInfo();
  EXPECT_EQ(DoorInfo.callerName, "JOHN Q PUBLIC");
  EXPECT_EQ(DoorInfo.callingFrom, "SPRINGFIELD");
  EXPECT_EQ(DoorInfo.baudText, "2400");
  EXPECT_EQ(DoorInfo.securityLevel, "20");
  EXPECT_EQ(DoorInfo.ecText, "EC");
  EXPECT_EQ(DoorInfo.nodeNumber, 3);
  EXPECT_TRUE(ExcludeCaller);
}

TEST(ReadDoorInfoTest, FindsTheHostsFileInAnyLetterCase) {
  ScratchDir dir;
  dir.Write("mgdoors.dat", DoorFile({"", "lower case host"}));
  // The reset also empties the rule, so ExcludeCaller must come out false even if an earlier test
  // left it true.
  Config = ConfigRecord{};
  Config.bbsDir = dir.path() + "/";
  ReadDoorInfo();
  EXPECT_EQ(DoorInfo.callerName, "lower case host");
  EXPECT_FALSE(ExcludeCaller);
}

}  // namespace
}  // namespace tally::input
