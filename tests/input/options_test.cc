// TALLY.OPT: each line a setting, a note or a problem; what is not understood keeps its default
// and is named, never taken for something else.
#include "input/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/board.h"
#include "support/scratch_dir.h"

namespace tally::input {
namespace {

struct Case {
  const char* line;
  const char* problem;  // a part of the problem's words, or "" for none
  bool history;
  std::uint64_t length;
  const char* screens;
  int refresh;
};

TEST(OptionsTest, EachLineIsASettingANoteOrANamedProblem) {
  const OptionsRecord defaults;
  const Case cases[] = {
      // Settings, in any letter case, with blanks and notes around them.
      {"HISTORY = ON", "", true, 100000, "", 0},
      {"  history=yes   ; keep them all", "", true, 100000, "", 0},
      {"History \t=\t On", "", true, 100000, "", 0},
      {"HISTORY = OFF", "", false, 100000, "", 0},
      {"HISTORY   LENGTH = 1,000,000", "", false, 1000000, "", 0},
      {"HISTORY LENGTH = 10", "", false, 10, "", 0},
      {"HISTORY LENGTH = 10000000", "", false, 10000000, "", 0},
      {"NUMBER SCREENS = welcome", "", false, 100000, "WELCOME", 0},
      {"NUMBER SCREENS = OFF", "", false, 100000, "", 0},
      {"PAGE REFRESH = 60", "", false, 100000, "", 60},
      {"PAGE REFRESH = off", "", false, 100000, "", 0},
      // Notes and blank lines are passed over.
      {"; HISTORY = ON", "", false, 100000, "", 0},
      {"", "", false, 100000, "", 0},
      {"   \t ", "", false, 100000, "", 0},
      // Values out of their range or of the wrong kind: named, and the default kept.
      {"HISTORY = MAYBE", "HISTORY takes ON or OFF, not \"MAYBE\"", false, 100000, "", 0},
      {"HISTORY =", "HISTORY takes ON or OFF", false, 100000, "", 0},
      {"HISTORY LENGTH = 9", "from 10 to 10,000,000", false, 100000, "", 0},
      {"HISTORY LENGTH = 10000001", "from 10 to 10,000,000", false, 100000, "", 0},
      {"HISTORY LENGTH = 99999999999999999999999", "from 10", false, 100000, "", 0},
      {"HISTORY LENGTH = -5", "from 10", false, 100000, "", 0},
      {"HISTORY LENGTH = ,100", "from 10", false, 100000, "", 0},
      {"NUMBER SCREENS = TOO-LONG-A-NAME", "a DOS name", false, 100000, "", 0},
      {"NUMBER SCREENS = A.B", "a DOS name", false, 100000, "", 0},
      {"NUMBER SCREENS = ..\\X", "a DOS name", false, 100000, "", 0},
      {"PAGE REFRESH = 5", "from 10 to 86400", false, 100000, "", 0},
      {"PAGE REFRESH = ON", "from 10 to 86400", false, 100000, "", 0},
      // Lines that are no setting at all.
      {"HISTROY = ON", "\"HISTROY\" is no setting of TALLY.OPT", false, 100000, "", 0},
      {"HISTORY ON", "is no setting: a setting is a name", false, 100000, "", 0},
      {"= ON", "\"\" is no setting", false, 100000, "", 0},
      {"HISTORY = ON\nHISTORY LENGTH = 20", "HISTORY takes ON or OFF", false, 100000, "", 0},
      {"\xC7HISTORY = ON", "is no setting of TALLY.OPT", false, 100000, "", 0},
      {"HISTORY = O\x1B[2JN", "HISTORY takes ON or OFF", false, 100000, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    OptionsReading reading;
    ApplyOptionLine(reading, 7, c.line);
    EXPECT_EQ(reading.options.history, c.history);
    EXPECT_EQ(reading.options.historyLength, c.length);
    EXPECT_EQ(reading.options.numberScreens, c.screens);
    EXPECT_EQ(reading.options.pageRefresh, c.refresh);
    if (*c.problem == '\0') {
      EXPECT_TRUE(reading.problems.empty()) << reading.problems[0].why;
    } else {
      ASSERT_EQ(reading.problems.size(), 1u);
      EXPECT_EQ(reading.problems[0].line, 7);
      EXPECT_EQ(reading.problems[0].text, c.line);
      EXPECT_NE(reading.problems[0].why.find(c.problem), std::string::npos)
          << reading.problems[0].why;
      EXPECT_FALSE(reading.problems[0].fix.empty());
    }
  }
  EXPECT_EQ(defaults.history, false);
}

// The list's rules: each LEAVE OFF line adds one; a period in a sysop's words, a week at most.
TEST(OptionsTest, TheListsRulesAndThePeriod) {
  struct Rule {
    const char* line;
    const char* problem;  // "" for none
    const char* level;    // the LEAVE OFF LEVEL rule taken, or ""
    const char* name;     // the LEAVE OFF NAME taken, or ""
    bool local;
    int rollUp;
  };
  const Rule cases[] = {
      {"LEAVE OFF LEVEL = 10<", "", "10<", "", false, 0},
      {"leave off level = -1>", "", "-1>", "", false, 0},
      {"LEAVE OFF LEVEL = 255=", "", "255=", "", false, 0},
      {"LEAVE OFF LEVEL = 10<<", "a run passes the line over", "", "", false, 0},
      {"LEAVE OFF LEVEL = 1x<", "a run passes the line over", "", "", false, 0},
      {"LEAVE OFF LEVEL = <", "a run passes the line over", "", "", false, 0},
      {"LEAVE OFF LEVEL = 10", "a run passes the line over", "", "", false, 0},
      {"LEAVE OFF LEVEL = 40000<", "a run passes the line over", "", "", false, 0},
      {"LEAVE OFF LEVEL = 10<,255=", "a run passes the line over", "", "", false, 0},
      {"LEAVE OFF NAME =   The Sysop  ", "", "", "The Sysop", false, 0},
      {"LEAVE OFF NAME = A_VERY_LONG_NAME_OF_THIRTY_X", "", "", "A_VERY_LONG_NAME_OF_TH", false, 0},
      {"LEAVE OFF NAME =", "a run passes the line over", "", "", false, 0},
      {"LEAVE OFF LOCAL = yes", "", "", "", true, 0},
      {"LEAVE OFF LOCAL = maybe", "a run goes on with its default, NO", "", "", false, 0},
      {"ROLL UP = 30 minutes", "", "", "", false, 30},
      {"ROLL UP = 1 minute", "", "", "", false, 1},
      {"roll up = 2 Hours", "", "", "", false, 120},
      {"ROLL UP = 1 day", "", "", "", false, 1440},
      {"ROLL UP = 7 days", "", "", "", false, 7 * 1440},
      {"ROLL UP = 30minutes", "", "", "", false, 30},
      {"ROLL UP = OFF", "", "", "", false, 0},
      {"ROLL UP = 8 days", "1 minute to 7 days", "", "", false, 0},
      {"ROLL UP = 10081 minutes", "1 minute to 7 days", "", "", false, 0},
      {"ROLL UP = 0 minutes", "1 minute to 7 days", "", "", false, 0},
      {"ROLL UP = 30", "1 minute to 7 days", "", "", false, 0},
      {"ROLL UP = minutes", "1 minute to 7 days", "", "", false, 0},
      {"ROLL UP = 1.5 hours", "1 minute to 7 days", "", "", false, 0},
      {"ROLL UP = 99999999999999999999 days", "1 minute to 7 days", "", "", false, 0},
      {"ROLL UP = 30 fortnights", "1 minute to 7 days", "", "", false, 0},
  };
  for (const Rule& c : cases) {
    SCOPED_TRACE(c.line);
    OptionsReading reading;
    ApplyOptionLine(reading, 3, c.line);
    EXPECT_EQ(reading.options.leaveOffLevels,
              *c.level ? std::vector<std::string>{c.level} : std::vector<std::string>{});
    EXPECT_EQ(reading.options.leaveOffNames,
              *c.name ? std::vector<std::string>{c.name} : std::vector<std::string>{});
    EXPECT_EQ(reading.options.leaveOffLocal, c.local);
    EXPECT_EQ(reading.options.rollUpMinutes, c.rollUp);
    if (*c.problem == '\0') {
      EXPECT_TRUE(reading.problems.empty()) << reading.problems[0].why;
    } else {
      ASSERT_EQ(reading.problems.size(), 1u);
      EXPECT_NE(reading.problems[0].why.find(c.problem), std::string::npos)
          << reading.problems[0].why;
    }
  }
  // Rules add up; a later period counts over an earlier one.
  OptionsReading reading;
  for (const char* line : {"LEAVE OFF LEVEL = 10<", "LEAVE OFF LEVEL = 255=", "LEAVE OFF NAME = A",
                           "LEAVE OFF NAME = B", "ROLL UP = 1 day", "ROLL UP = 30 minutes"}) {
    ApplyOptionLine(reading, 1, line);
  }
  EXPECT_EQ(reading.options.leaveOffLevels, (std::vector<std::string>{"10<", "255="}));
  EXPECT_EQ(reading.options.leaveOffNames, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(reading.options.rollUpMinutes, 30);
}

// A later line counts over an earlier one, a bad one too: it puts the default back.
TEST(OptionsTest, TheLaterLineCounts) {
  OptionsReading reading;
  ApplyOptionLine(reading, 1, "HISTORY = ON");
  ApplyOptionLine(reading, 2, "HISTORY LENGTH = 500");
  ApplyOptionLine(reading, 3, "HISTORY LENGTH = lots");
  EXPECT_TRUE(reading.options.history);
  EXPECT_EQ(reading.options.historyLength, OptionsRecord{}.historyLength);
  ASSERT_EQ(reading.problems.size(), 1u);
  EXPECT_EQ(reading.problems[0].line, 3);
  EXPECT_EQ(reading.settings.size(), 3u);
}

// The file as a run reads it: DOS text, no file at all no problem; lines that end in LF alone
// are one line, which is no setting.
TEST(OptionsTest, TheFileAsARunReadsIt) {
  testing::ScratchDir dir;
  testing::InDirectory inside(dir.path());
  OptionsReading none = ReadOptionsFile();
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.error, 0);
  dir.Write("TALLY.OPT", testing::DosLines({"; the options", "HISTORY = ON", "PAGE REFRESH = 30"}) +
                             "\x1A" + "HISTORY = OFF\r\n");
  const OptionsReading reading = ReadOptionsFile();
  EXPECT_TRUE(reading.found);
  EXPECT_TRUE(reading.options.history);  // nothing after the end-of-file mark is read
  EXPECT_EQ(reading.options.pageRefresh, 30);
  EXPECT_TRUE(reading.problems.empty());
  dir.Write("TALLY.OPT", "HISTORY = ON\nPAGE REFRESH = 30\n");
  const OptionsReading unix = ReadOptionsFile();
  EXPECT_FALSE(unix.options.history);
  ASSERT_EQ(unix.problems.size(), 1u);
  dir.MakeDirectory("dir");
  testing::InDirectory deeper(dir.PathOf("dir"));
  dir.MakeDirectory("dir/TALLY.OPT");
  const OptionsReading directory = ReadOptionsFile();
  EXPECT_FALSE(directory.found);
  EXPECT_NE(directory.error, 0);
}

}  // namespace
}  // namespace tally::input
