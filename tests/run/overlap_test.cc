// Two callers can hang up at once on a multi-node board: runs that overlap in one directory
// must each add their line, and none may lose or tear the list.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/board.h"
#include "support/run_tally.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

TEST(OverlapTest, EightRunsAtOnceEachAddTheirLine) {
  const std::string newLine = "DANA WHITFIELD_MILLBROOK, OR_ 9:47 PM_Jun 21_28800_EC_1";
  const std::vector<std::string> oldLines = {"FIRST_X_ 1:00 PM_Jan 01_2400_EC_1",
                                             "SECOND_X_ 1:00 PM_Jan 01_2400_EC_2",
                                             "THIRD_X_ 1:00 PM_Jan 01_2400_EC_3"};
  constexpr int kRuns = 8;
  std::string want;
  for (int i = 0; i < kRuns; ++i) want += newLine + "\r\n";
  want += oldLines[0] + "\r\n" + oldLines[1] + "\r\n";

  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    ScratchDir board;
    CopyExampleBoard(board);
    board.Write("TALLY.DAT", DosLines(oldLines));
    std::vector<RunResult> results(kRuns);
    std::vector<std::thread> runs;
    for (int i = 0; i < kRuns; ++i) {
      runs.emplace_back(
          [&, i] { results[static_cast<std::size_t>(i)] = RunTally(board.path(), {"TALLY.CFG"}); });
    }
    for (std::thread& run : runs) run.join();
    for (const RunResult& result : results) {
      EXPECT_EQ(result.exitCode, 0) << result.errorOutput << result.standardOutput;
    }
    ASSERT_EQ(board.Read("TALLY.DAT"), want);
    // Every screen shows a list the runs wrote whole: ten rows between the frames.
    EXPECT_EQ(board.Read("display/LASTTEN.BBS").substr(0, 3), "\x03\x02\x0C");
    EXPECT_FALSE(board.Exists("TALLY.ERR"));
  }
}

}  // namespace
}  // namespace tally::testing
