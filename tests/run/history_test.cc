// Whole runs with TALLY.OPT keeping the board's history: every call numbered and recorded, one
// kept off the list too; the list and its screens as without it; the caller-number screens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/board.h"
#include "support/run_tally.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

const std::string kHistoryOn =
    "; TALLY's own options\r\nHISTORY = ON\r\nNUMBER SCREENS = CALLNUM\r\n";

// The lines of the history, each split at its tabs.
std::vector<std::vector<std::string>> HistoryRecords(const ScratchDir& board) {
  std::vector<std::vector<std::string>> records;
  for (const std::string& line : SplitDosLines(board.Read("TALLY.HIS"))) {
    std::vector<std::string> fields(1);
    for (const char c : line) {
      if (c == '\t') {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    records.push_back(fields);
  }
  return records;
}

TEST(HistoryRunTest, EveryCallNumberedAndTheListAsWithoutIt) {
  ScratchDir plain, kept;
  CopyExampleBoard(plain);
  CopyExampleBoard(kept);
  kept.Write("TALLY.OPT", kHistoryOn);
  for (int hour = 20; hour <= 22; ++hour) {
    const long long moment = Epoch(2027, 1, 4, hour, 5, 0);
    for (ScratchDir* board : {&plain, &kept}) {
      const RunResult run = RunTally(board->path(), {"TALLY.CFG"}, moment);
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.errorOutput + run.standardOutput, "");
    }
  }
  for (const char* file : {"TALLY.DAT", "display/LASTTEN.CLR", "display/LASTTEN.BBS"}) {
    EXPECT_EQ(kept.Read(file), plain.Read(file)) << file;
  }
  EXPECT_FALSE(plain.Exists("TALLY.HIS"));
  EXPECT_FALSE(plain.Exists("display/CALLNUM.CLR"));
  const auto records = HistoryRecords(kept);
  ASSERT_EQ(records.size(), 3u);
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(records[i].size(), 11u);
    EXPECT_EQ(records[i][0], std::to_string(i + 1));
    EXPECT_EQ(records[i][1], "2027-01-04");
    const std::vector<std::string> rest(records[i].begin() + 2, records[i].end() - 1);
    EXPECT_EQ(rest, (std::vector<std::string>{"21:47", "DANA WHITFIELD", "MILLBROOK, OR", "28800",
                                              "EC", "1", "20", ""}));
  }
  // The next caller's number and the board's totals, framed in the board's colours.
  EXPECT_EQ(kept.Read("display/CALLNUM.CLR"), Fixture("number_screen.CLR"))
      << DescribeDifference(Fixture("number_screen.CLR"), kept.Read("display/CALLNUM.CLR"));
  EXPECT_EQ(kept.Read("display/CALLNUM.BBS"), Fixture("number_screen.BBS"))
      << DescribeDifference(Fixture("number_screen.BBS"), kept.Read("display/CALLNUM.BBS"));
}

// A caller whom the rule keeps off the list is still a call: numbered, with the rule.
TEST(HistoryRunTest, ACallerKeptOffTheListIsStillACall) {
  ScratchDir board;
  CopyExampleBoard(board);
  board.Write("TALLY.OPT", kHistoryOn);
  const std::string list = board.Read("TALLY.DAT");
  WriteDoorFile(board, {{11, "5"}});
  EXPECT_EQ(RunTally(board.path(), {"TALLY.CFG"}).exitCode, 0);
  EXPECT_EQ(board.Read("TALLY.DAT"), list);
  WriteDoorFile(board, {});
  EXPECT_EQ(RunTally(board.path(), {"TALLY.CFG"}).exitCode, 0);
  const auto records = HistoryRecords(board);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0][0], "1");
  EXPECT_EQ(records[0][8], "5");
  EXPECT_EQ(records[0][9], "level 10<");
  EXPECT_EQ(records[1][0], "2");
  EXPECT_EQ(records[1][9], "");
  EXPECT_NE(board.Read("display/CALLNUM.BBS").find("2 calls in all, 2 of them today"),
            std::string::npos);
}

// The number lives in the history's text: after garbage, after old calls were trimmed away,
// and on a copy of the board, it goes on from the last whole record.
TEST(HistoryRunTest, TheNumbersGoOnFromTheHistorysText) {
  struct Case {
    const char* name;
    std::string history;
    const char* next;
  };
  ScratchDir source;
  CopyExampleBoard(source);
  source.Write("TALLY.OPT", kHistoryOn);
  ASSERT_EQ(RunTally(source.path(), {"TALLY.CFG"}).exitCode, 0);
  std::string one = source.Read("TALLY.HIS");
  std::string from40 = one;
  from40.replace(0, 1, "40");  // its check no longer fits: no call
  const Case cases[] = {
      {"a last line of garbage", one + "\x01\x02 garbage", "2"},
      {"a last record cut short", one + one.substr(0, 20), "2"},
      {"a last record that does not check", one + from40, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir board;
    CopyExampleBoard(board);
    board.Write("TALLY.OPT", kHistoryOn);
    board.Write("TALLY.HIS", c.history);
    EXPECT_EQ(RunTally(board.path(), {"TALLY.CFG"}).exitCode, 0);
    const auto records = HistoryRecords(board);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back()[0], c.next);
  }
  // A copy of the board, with new times and inodes: the next number follows.
  ScratchDir copy;
  CopyExampleBoard(copy);
  copy.Write("TALLY.OPT", kHistoryOn);
  copy.Write("TALLY.HIS", source.Read("TALLY.HIS"));
  EXPECT_EQ(RunTally(copy.path(), {"TALLY.CFG"}).exitCode, 0);
  EXPECT_EQ(HistoryRecords(copy).back()[0], "2");
}

// A history that cannot be written keeps the call off the list too, and the run says why.
TEST(HistoryRunTest, NoCallOnTheListThatTheHistoryLacks) {
  ScratchDir board;
  CopyExampleBoard(board);
  board.Write("TALLY.OPT", kHistoryOn);
  board.MakeDirectory("TALLY.HIS");
  const std::string list = board.Read("TALLY.DAT");
  const RunResult run = RunTally(board.path(), {"TALLY.CFG"});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.errorOutput.find("Runtime error"), std::string::npos) << run.errorOutput;
  EXPECT_NE(run.errorOutput.find("TALLY.HIS"), std::string::npos) << run.errorOutput;
  EXPECT_EQ(board.Read("TALLY.DAT"), list);
  EXPECT_FALSE(board.Exists("LASTCALL.TMP"));
}

// A setting that is not understood keeps its default: here the history stays off, and the run
// is what it is without TALLY.OPT.
TEST(HistoryRunTest, AnOptionNotUnderstoodKeepsItsDefault) {
  ScratchDir plain, odd;
  CopyExampleBoard(plain);
  CopyExampleBoard(odd);
  odd.Write("TALLY.OPT", "HISTORY = MAYBE\r\nHISTROY = ON\r\n");
  for (ScratchDir* board : {&plain, &odd}) {
    const RunResult run = RunTally(board->path(), {"TALLY.CFG"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errorOutput + run.standardOutput, "");
  }
  EXPECT_EQ(odd.Names(),
            (std::vector<std::string>{"TALLY.CFG", "TALLY.DAT", "TALLY.OPT", "display", "host"}));
  EXPECT_EQ(odd.Read("TALLY.DAT"), plain.Read("TALLY.DAT"));
}

}  // namespace
}  // namespace tally::testing
