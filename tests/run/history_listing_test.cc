// tally --history as a sysop types it: the calls newest first under a header, within 79
// columns; a search by any part of a name and a date to begin from; JSON; and nothing written.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/json.h"
#include "support/run_tally.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

// A board with its history on and three calls: MARTA on the 2nd, a new user kept off on the
// 3rd, SAM on the 4th.
void ThreeCalls(const ScratchDir& board) {
  CopyExampleBoard(board);
  // Goes before the first run: a board without this option gets no TALLY.HIS to list.
  board.Write("TALLY.OPT", "HISTORY = ON\r\n");
  struct Call {
    const char* name;
    const char* level;
    int day;
  };
  // The middle call's level 5 falls under the board's "level 10<" rule, so it is kept off the
  // list. The last name is split in two because B is a hex digit and would be read as part of the
  // \x9A escape.
  for (const Call& call : {Call{"MARTA KOVACS", "30", 2}, Call{"NEW USER", "5", 3},
                           Call{"SAM \x9A"
                                "BROWN",
                                "20", 4}}) {
    WriteDoorFile(board, {{2, call.name}, {11, call.level}});
    // The moment sets only the date: a run at 22:00 is still recorded as 21:47. A failed ASSERT
    // leaves this helper, not the test that called it.
    ASSERT_EQ(RunTally(board.path(), {"TALLY.CFG"}, Epoch(2027, 1, call.day, 22, 0, 0)).exitCode,
              0);
  }
}

std::string Listed(const ScratchDir& board, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {"--history"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // A terminal's UTF-8, which wine too takes the typed words in.
  RunOptions options;
  options.environment = {"LC_ALL=C.UTF-8"};
  const RunResult run = RunTally(board.path(), words, options);
  // EXPECT, since ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_EQ(run.errorOutput, "");
  return run.standardOutput;
}

TEST(HistoryListingTest, NewestFirstUnderAHeaderWithin79Columns) {
  ScratchDir board;
  ThreeCalls(board);
  // Taken after the three runs, which do write, so that a later difference can come only from the
  // listing.
  const std::vector<std::string> before = board.Names();
  const std::string history = board.Read("TALLY.HIS");
  // The star takes the place of the space after the number. Names are padded by character, not by
  // byte: the third caller's name is 10 columns but 11 bytes, and gets 13 spaces to fill 23.
  EXPECT_EQ(Listed(board, {}),
            "   Call Date       Time  Name                   Calling From      Speed    Node\n"
            "      3 2027-01-04 21:47 SAM \xC3\x9C"
            "BROWN             MILLBROOK, OR     "
            "28800 EC 1\n"
            "      2*2027-01-03 21:47 NEW USER               MILLBROOK, OR     28800 EC 1\n"
            "      1 2027-01-02 21:47 MARTA KOVACS           MILLBROOK, OR     28800 EC 1\n"
            "* kept off the list by a rule: the history keeps every call\n");
  EXPECT_EQ(board.Names(), before);
  EXPECT_EQ(board.Read("TALLY.HIS"), history);
}

TEST(HistoryListingTest, ANameInAnyLetterCaseAndTheCallsSinceADate) {
  ScratchDir board;
  ThreeCalls(board);
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> numbers;  // the first word of each line after the header
  };
  // A starred number runs into its date, so both are read as one word. --since includes its own
  // day. Two filters must both hold: of the calls since the 3rd only SAM's has an "a", while
  // MARTA's is too early. "(no" begins the line printed when nothing matches.
  const Case cases[] = {
      {{"--name", "kov"}, {"1"}},
      {{"--name", "USER"}, {"2*2027-01-03"}},
      {{"--name", "\xC3\x9C"}, {"3"}},  // typed in UTF-8, kept in code page 437
      {{"--since", "2027-01-03"}, {"3", "2*2027-01-03"}},
      {{"--since", "2027-01-03", "--name", "a"}, {"3"}},
      {{"--name", "nobody"}, {"(no"}},
  };
  for (const Case& c : cases) {
    // Needs at least two words in every case.
    SCOPED_TRACE(c.arguments[1]);
    std::vector<std::string> firsts;
    const std::string text = Listed(board, c.arguments);
    std::istringstream lines(text.substr(text.find('\n') + 1));  // after the header
    for (std::string line; std::getline(lines, line);) {
      std::string first;
      std::istringstream(line) >> first;
      // Drops the footnote, whose star stands alone; a starred call begins with its number and
      // stays.
      if (first != "*") firsts.push_back(first);
    }
    EXPECT_EQ(firsts, c.numbers) << text;
  }
}

TEST(HistoryListingTest, AsJsonEachCallWithItsNumber) {
  ScratchDir board;
  ThreeCalls(board);
  const std::string json = Listed(board, {"--json", "--since", "2027-01-03"});
  const std::optional<JsonValue> document = ParseJson(json);
  ASSERT_TRUE(document.has_value()) << json;
  const std::vector<JsonValue>& calls = (*document)["calls"].items;
  ASSERT_EQ(calls.size(), 2u) << json;
  // The number is the call's own in the history, not its place in this filtered answer.
  EXPECT_EQ(calls[0]["number"].number, 3);
  EXPECT_EQ(calls[0]["when"].text, "2027-01-04T21:47");
  EXPECT_EQ(calls[0]["name"].text,
            "SAM \xC3\x9C"
            "BROWN");
  // A call that no rule kept off has null here, not an empty text.
  EXPECT_EQ(calls[0]["leftOffBy"].kind, JsonValue::Kind::kNull);
  EXPECT_EQ(calls[1]["leftOffBy"].text, "level 10<");
  EXPECT_EQ(calls[1]["level"].text, "5");
}

TEST(HistoryListingTest, NoHistoryAndArgumentsItDoesNotTake) {
  ScratchDir board;
  CopyExampleBoard(board);
  // HISTORY is not turned on here, so there is no file to list: exit code 1.
  RunResult run = RunTally(board.path(), {"--history"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errorOutput,
            "tally: TALLY.HIS is not here: HISTORY = ON in TALLY.OPT keeps the board's history\n");
  // The first element names its type so that the bare braces after it can take the same one. The
  // cases are a missing value, a word that is no date, a month 13, an unknown option and a stray
  // word.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--history", "--name"},
                                                    {"--history", "--since", "yesterday"},
                                                    {"--history", "--since", "2027-13-01"},
                                                    {"--history", "--bogus"},
                                                    {"--history", "x"}}) {
    SCOPED_TRACE(arguments.back());
    run = RunTally(board.path(), arguments);
    // This board still has no history, so 2 rather than 1 shows that the arguments are judged
    // before the file is looked for.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errorOutput.find("--history takes"), std::string::npos) << run.errorOutput;
    EXPECT_EQ(run.standardOutput, "");
  }
}

}  // namespace
}  // namespace tally::testing
