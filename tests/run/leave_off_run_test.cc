// Whole runs with TALLY.OPT's rules: a caller kept off by name or as a local call, still in the
// history with the rule; repeats rolled up, the other callers in their order; the check agreeing
// with the run on what line 8's rule means; and --json's word on the door file's caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/json.h"
#include "support/run_tally.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

const std::string kDana = "DANA WHITFIELD_MILLBROOK, OR_ 9:47 PM_Jun 21_28800_EC_1";

TEST(LeaveOffRunTest, KeptOffByNameOrAsLocalAndStillACall) {
  struct Case {
    const char* option;
    std::vector<std::pair<int, std::string>> door;
    const char* rule;
  };
  const Case cases[] = {
      {"LEAVE OFF NAME = dana whitfield", {}, "name dana whitfield"},
      {"LEAVE OFF LOCAL = YES", {{5, "0"}}, "a local call"},
      {"LEAVE OFF LEVEL = 20=", {}, "level 20="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    ScratchDir board;
    CopyExampleBoard(board);
    board.Write("TALLY.OPT", DosLines({"HISTORY = ON", c.option}));
    WriteDoorFile(board, c.door);
    const std::string list = board.Read("TALLY.DAT");
    const RunResult run = RunTally(board.path(), {"TALLY.CFG"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errorOutput + run.standardOutput, "");
    EXPECT_EQ(board.Read("TALLY.DAT"), list);
    const std::vector<std::string> calls = SplitDosLines(board.Read("TALLY.HIS"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find(std::string("\t") + c.rule + "\t"), std::string::npos) << calls[0];
  }
}

// A call within the period of the caller's newest entry takes its place at the head; the others
// keep their order, and with a full list none is dropped. Past the period, a line of its own.
TEST(LeaveOffRunTest, ARepeatTakesItsEntrysPlace) {
  ScratchDir board;
  CopyExampleBoard(board);
  std::vector<std::string> full;
  for (int place = 1; place <= 9; ++place) {
    full.push_back("CALLER " + std::to_string(place) + "_X_ 1:00 PM_Jun 20_2400_EC_2");
  }
  full.insert(full.begin() + 4, "dana whitfield_MILLBROOK, OR_ 9:30 PM_Jun 21_2400_  _3");
  board.Write("TALLY.DAT", DosLines(full));
  board.Write("TALLY.OPT", DosLines({"ROLL UP = 30 minutes"}));
  ASSERT_EQ(RunTally(board.path(), {"TALLY.CFG"}).exitCode, 0);
  std::vector<std::string> want = full;
  want.erase(want.begin() + 4);
  want.insert(want.begin(), kDana);
  EXPECT_EQ(SplitDosLines(board.Read("TALLY.DAT")), want);
  // Past the period (from 9:47 PM, 15 minutes, the log's time the same): a line of its own,
  // and the oldest goes.
  board.Write("TALLY.OPT", DosLines({"ROLL UP = 1 minute"}));
  board.Write("TALLY.DAT", DosLines(full));
  ASSERT_EQ(RunTally(board.path(), {"TALLY.CFG"}).exitCode, 0);
  const std::vector<std::string> lines = SplitDosLines(board.Read("TALLY.DAT"));
  EXPECT_EQ(lines[0], kDana);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            std::vector<std::string>(full.begin(), full.begin() + 9));
}

// What line 8's rule means, by the check and by the run: the same for every such rule.
TEST(LeaveOffRunTest, TheCheckSaysWhatTheRunDoesWithLineEight) {
  struct Case {
    const char* rule;
    const char* level;
    bool keptOff;
  };
  for (const Case& c : {Case{"10<<", "5", true}, Case{"1x<", "1", true}, Case{"<", "0", true},
                        Case{"<", "1", false}, Case{"1x<", "2", false}}) {
    SCOPED_TRACE(std::string(c.rule) + " / " + c.level);
    ScratchDir board;
    CopyExampleBoard(board);
    std::vector<std::string> config = SplitDosLines(board.Read("TALLY.CFG"));
    config[7] = c.rule;
    board.Write("TALLY.CFG", DosLines(config));
    WriteDoorFile(board, {{11, c.level}});
    const std::string check = Squeezed(RunTally(board.path(), {"--check"}).standardOutput);
    EXPECT_EQ(check.find("left off the list by the rule") != std::string::npos, c.keptOff) << check;
    EXPECT_EQ(check.find("below 0"), std::string::npos) << check;
    const std::string list = board.Read("TALLY.DAT");
    ASSERT_EQ(RunTally(board.path(), {"TALLY.CFG"}).exitCode, 0);
    EXPECT_EQ(board.Read("TALLY.DAT") == list, c.keptOff);
  }
}

// The check says each of TALLY.OPT's rules in words, names the lines it does not understand,
// which rule keeps the door file's caller off, and that a repeat would be rolled up; the run then
// does what it said.
TEST(LeaveOffRunTest, TheCheckExplainsTheRulesAndTheRollUp) {
  ScratchDir board;
  CopyExampleBoard(board);
  board.Write("TALLY.OPT", DosLines({"LEAVE OFF LEVEL = 255=", "LEAVE OFF LEVEL = 10<<",
                                     "LEAVE OFF NAME = the sysop", "LEAVE OFF LOCAL = YES",
                                     "ROLL UP = soon", "ROLL UP = 30 minutes"}));
  std::vector<std::string> list = SplitDosLines(board.Read("TALLY.DAT"));
  list.insert(list.begin() + 2, "DANA WHITFIELD_MILLBROOK, OR_ 9:30 PM_Jun 21_2400_  _3");
  list.pop_back();
  board.Write("TALLY.DAT", DosLines(list));
  const std::string report = Squeezed(RunTally(board.path(), {"--check"}).standardOutput);
  for (const std::string& said : {
           std::string("TALLY.OPT leaves off callers whose security level is exactly 255 (LEAVE "
                       "OFF LEVEL 255=)."),
           std::string("TALLY.OPT leaves off the caller named \"the sysop\", in any letter case "
                       "(LEAVE OFF NAME)."),
           std::string("TALLY.OPT leaves off local calls, whose speed is LOCAL (LEAVE OFF LOCAL)."),
           std::string("A caller's call within 30 minutes of his newest entry on the list takes "
                       "that entry's place at its head (ROLL UP)."),
           std::string("line 2 of TALLY.OPT, \"LEAVE OFF LEVEL = 10<<\": LEAVE OFF LEVEL takes a "
                       "security level from -32768 to 32767 and <, = or >, such as 10<, not "
                       "\"10<<\"; a run passes the line over."),
           std::string(
               "line 5 of TALLY.OPT, \"ROLL UP = soon\": ROLL UP takes a period of 1 minute "
               "to 7 days"),
           std::string("security level \"20\", node 1: put on the list"),
           std::string("A run now would roll \"DANA WHITFIELD\"'s call up into his entry at place "
                       "3 of the list, within TALLY.OPT's ROLL UP of 30 minutes."),
       }) {
    EXPECT_NE(report.find(said), std::string::npos) << said << "\n" << report;
  }
  ASSERT_EQ(RunTally(board.path(), {"TALLY.CFG"}).exitCode, 0);
  std::vector<std::string> want = list;
  want.erase(want.begin() + 2);
  want.insert(want.begin(), kDana);
  want.resize(10);  // a run writes all ten lines, the empty ones too
  EXPECT_EQ(SplitDosLines(board.Read("TALLY.DAT")), want);
  // The sysop, by name: the check names the rule, and the run leaves the list as it is.
  WriteDoorFile(board, {{2, "The Sysop"}});
  const std::string sysop = Squeezed(RunTally(board.path(), {"--check"}).standardOutput);
  EXPECT_NE(sysop.find("node 1: left off the list by TALLY.OPT's name the sysop"),
            std::string::npos)
      << sysop;
  EXPECT_EQ(sysop.find("A run now would roll"), std::string::npos) << sysop;
  const std::string before = board.Read("TALLY.DAT");
  ASSERT_EQ(RunTally(board.path(), {"TALLY.CFG"}).exitCode, 0);
  EXPECT_EQ(board.Read("TALLY.DAT"), before);
}

// With TALLY.OPT, --json names the door file's caller and the rule that keeps him off.
TEST(LeaveOffRunTest, TheJsonSaysWhichRuleKeepsTheDoorsCallerOff) {
  ScratchDir board;
  CopyExampleBoard(board);
  board.Write("TALLY.OPT", DosLines({"LEAVE OFF NAME = DANA WHITFIELD"}));
  std::optional<JsonValue> json = ParseJson(RunTally(board.path(), {"--json"}).standardOutput);
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ((*json)["doorCaller"]["name"].text, "DANA WHITFIELD");
  EXPECT_EQ((*json)["doorCaller"]["leftOffBy"].text, "name DANA WHITFIELD");
  board.Write("TALLY.OPT", "");
  json = ParseJson(RunTally(board.path(), {"--json"}).standardOutput);
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ((*json)["doorCaller"]["leftOffBy"].kind, JsonValue::Kind::kNull);
}

}  // namespace
}  // namespace tally::testing
