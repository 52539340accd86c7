// tally --check of TALLY.OPT and TALLY.HIS, through the run's own reader: each line as a run
// reads it, each line not understood with its fix and what the run does instead, the history's
// calls and the next number, which the run then gives; and --json's moment and number for the
// list's lines that the history holds.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/board.h"
#include "support/json.h"
#include "support/run_tally.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

TEST(OptionsCheckTest, EachLineAsARunReadsItAndTheNextNumber) {
  ScratchDir board;
  CopyExampleBoard(board);
  board.Write("TALLY.OPT",
              DosLines({"; notes are passed over", "HISTORY = ON", "HISTORY LENGTH = lots",
                        "COLOUR = RED", "PAGE REFRESH = 60", "NUMBER SCREENS = CALLNUM"}));
  ASSERT_EQ(RunTally(board.path(), {"TALLY.CFG"}).exitCode, 0);
  board.Write("TALLY.HIS", board.Read("TALLY.HIS") + "garbage\r\n");
  const std::vector<std::string> before = board.Names();
  const RunResult check = RunTally(board.path(), {"--check"});
  const std::string report = Squeezed(check.standardOutput);
  EXPECT_EQ(check.exitCode, 0) << check.standardOutput;
  for (const std::string& said : {
           std::string("line 2: \"HISTORY = ON\""),
           std::string("The history: kept in TALLY.HIS, its newest 100,000 calls."),
           std::string("The web page loads itself anew every 60 seconds."),
           std::string("line 3 of TALLY.OPT, \"HISTORY LENGTH = lots\": HISTORY LENGTH takes a "
                       "number of calls from 10 to 10,000,000, not \"lots\"; a run goes on with "
                       "its default, 100000."),
           std::string("Fix: give HISTORY LENGTH a number of calls from 10 to 10,000,000"),
           std::string("line 4 of TALLY.OPT, \"COLOUR = RED\": \"COLOUR\" is no setting of "
                       "TALLY.OPT; a run passes the line over."),
           std::string("TALLY.HIS there: 1 call, the last numbered 1 on 1994-06-21T21:47; the "
                       "next call is number 2"),
           std::string("TALLY.HIS holds 1 line that is no whole call"),
           std::string("display/CALLNUM.CLR the caller-number screen, replaced by each run"),
           std::string("A run here would complete."),
       }) {
    EXPECT_NE(report.find(said), std::string::npos) << said << "\n" << check.standardOutput;
  }
  EXPECT_EQ(report.find("; notes are passed over"), std::string::npos);
  EXPECT_EQ(board.Names(), before);
  // The run does what the check said: the next call is number 2.
  ASSERT_EQ(RunTally(board.path(), {"TALLY.CFG"}).exitCode, 0);
  const std::vector<std::string> lines = SplitDosLines(board.Read("TALLY.HIS"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines.back().starts_with("2\t")) << lines.back();
}

// A board without TALLY.OPT is checked as it always was: nothing of options or a history.
TEST(OptionsCheckTest, NoOptionsFileNoWordOfIt) {
  ScratchDir board;
  CopyExampleBoard(board);
  const std::string report = RunTally(board.path(), {"--check"}).standardOutput;
  for (const char* unsaid : {"TALLY.OPT", "TALLY.HIS", "CALLNUM", "history"}) {
    EXPECT_EQ(report.find(unsaid), std::string::npos) << unsaid;
  }
}

TEST(OptionsCheckTest, TheJsonGivesTheHistorysMomentAndNumber) {
  ScratchDir board;
  CopyExampleBoard(board);
  board.Write("TALLY.OPT", "HISTORY = ON\r\n");
  ASSERT_EQ(RunTally(board.path(), {"TALLY.CFG"}, Epoch(2027, 1, 4, 22, 0, 0)).exitCode, 0);
  ASSERT_EQ(RunTally(board.path(), {"TALLY.CFG"}, Epoch(2027, 1, 5, 22, 0, 0)).exitCode, 0);
  const std::string json = RunTally(board.path(), {"--json"}).standardOutput;
  const std::optional<JsonValue> document = ParseJson(json);
  ASSERT_TRUE(document.has_value()) << json;
  const std::vector<JsonValue>& callers = (*document)["callers"].items;
  ASSERT_GE(callers.size(), 3u);
  EXPECT_EQ(callers[0]["number"].number, 2);
  EXPECT_EQ(callers[0]["when"].text, "2027-01-05T21:47");
  EXPECT_EQ(callers[1]["number"].number, 1);
  EXPECT_EQ(callers[1]["when"].text, "2027-01-04T21:47");
  // The list's older lines came before the history: nothing is made up for them.
  EXPECT_EQ(callers[2].members.count("number"), 0u);
  EXPECT_EQ(callers[2].members.count("when"), 0u);
  // The same caller at the same time, kept off by his level this time: the list's line is the
  // listed call's, not the later one's that the rule kept off, though their lines read alike.
  WriteDoorFile(board, {{11, "5"}});
  ASSERT_EQ(RunTally(board.path(), {"TALLY.CFG"}, Epoch(2027, 1, 5, 22, 0, 0)).exitCode, 0);
  const std::optional<JsonValue> again =
      ParseJson(RunTally(board.path(), {"--json"}).standardOutput);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ((*again)["callers"].items[0]["number"].number, 2);
  // Without TALLY.OPT, neither is there, whatever TALLY.HIS holds.
  board.Write("TALLY.OPT", "");
  const std::string plain = RunTally(board.path(), {"--json"}).standardOutput;
  EXPECT_EQ(plain.find("\"number\""), std::string::npos) << plain;
}

}  // namespace
}  // namespace tally::testing
