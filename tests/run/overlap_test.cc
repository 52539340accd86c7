// Two callers can hang up at once on a multi-node board: runs that overlap in one directory
// must each add their line, and none may lose or tear the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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
    const std::vector<RunResult> results =
        RunTallyAtOnce(board.path(), {"TALLY.CFG"}, std::vector<RunOptions>(kRuns));
    for (const RunResult& result : results) {
      EXPECT_EQ(result.exitCode, 0) << result.errorOutput << result.standardOutput;
    }
    ASSERT_EQ(board.Read("TALLY.DAT"), want);
    // Every screen shows a list the runs wrote whole: ten rows between the frames.
    EXPECT_EQ(board.Read("display/LASTTEN.BBS").substr(0, 3), "\x03\x02\x0C");
    EXPECT_FALSE(board.Exists("TALLY.ERR"));
  }
}

// With the history on, eight runs at once give eight calls, numbered 1 to 8 in the history's
// order, each once, and the list holds all eight.
TEST(OverlapTest, EightRunsAtOnceNumberTheirCallsOnceEach) {
  constexpr int kRuns = 8;
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    ScratchDir board;
    CopyExampleBoard(board);
    board.Write("TALLY.OPT", "HISTORY = ON\r\nNUMBER SCREENS = CALLNUM\r\n");
    for (const RunResult& result :
         RunTallyAtOnce(board.path(), {"TALLY.CFG"}, std::vector<RunOptions>(kRuns))) {
      EXPECT_EQ(result.exitCode, 0) << result.errorOutput << result.standardOutput;
    }
    const std::vector<std::string> calls = SplitDosLines(board.Read("TALLY.HIS"));
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(kRuns));
    for (int n = 0; n < kRuns; ++n) {
      EXPECT_TRUE(calls[n].starts_with(std::to_string(n + 1) + "\t")) << calls[n];
    }
    const std::vector<std::string> list = SplitDosLines(board.Read("TALLY.DAT"));
    EXPECT_EQ(std::count(list.begin(), list.end(),
                         "DANA WHITFIELD_MILLBROOK, OR_ 9:47 PM_Jun 21_28800_EC_1"),
              kRuns);
    EXPECT_NE(board.Read("display/CALLNUM.BBS").find("You are caller number 9"), std::string::npos);
  }
}

// Runs under wine that reach one board by different names, or from different machines: the
// list's lock must hold for all of them. Skipped for the native program, which has no drive
// letters and no second machine here.
class WindowsOverlapTest : public ::testing::Test {
 protected:
  // A wine prefix of the suite's own: the second machine, and where the drive letter is made,
  // so that nothing is changed in the prefix that other tests use at the same time.
  static void SetUpTestSuite() {
    if (std::getenv("TALLY_PROGRAM_RUNNER") == nullptr) return;
    own_ = new ScratchDir;
    const std::string boot = "WINEPREFIX=" + own_->PathOf("prefix") +
                             " WINEDEBUG=-all setarch -R wine wineboot --init >/dev/null 2>&1";
    booted_ = std::system(boot.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    if (own_ == nullptr) return;
    const std::string stop = "WINEPREFIX=" + own_->PathOf("prefix") + " wineserver -k 2>/dev/null";
    if (std::system(stop.c_str()) != 0) std::printf("the second wine server had ended\n");
    delete own_;
    own_ = nullptr;
  }
  void SetUp() override {
    if (std::getenv("TALLY_PROGRAM_RUNNER") == nullptr || std::getenv("WINEPREFIX") == nullptr) {
      GTEST_SKIP() << "drive letters and a second machine are wine's: the Windows program only";
    }
    ASSERT_TRUE(booted_) << "a second wine prefix cannot be made";
  }
  static std::string OwnPrefix() { return own_->PathOf("prefix"); }

  static inline ScratchDir* own_ = nullptr;
  static inline bool booted_ = false;

  // Eight runs at once, four in each way; every caller must be on the list.
  void ExpectEveryCaller(const ScratchDir& board, const std::vector<RunOptions>& ways) {
    const std::string old =
        DosLines({"FIRST_X_ 1:00 PM_Jan 01_2400_EC_1", "SECOND_X_ 1:00 PM_Jan 01_2400_EC_2"});
    board.Write("TALLY.DAT", old);
    std::vector<RunOptions> options;
    for (std::size_t i = 0; i < 8; ++i) options.push_back(ways[i % 2]);
    const std::vector<RunResult> results = RunTallyAtOnce(board.path(), {"TALLY.CFG"}, options);
    for (const RunResult& result : results) {
      EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
      EXPECT_EQ(result.errorOutput, "");
    }
    std::string want;
    for (int i = 0; i < 8; ++i) want += kDanaLine + "\r\n";
    EXPECT_EQ(board.Read("TALLY.DAT"), want + old);
    EXPECT_FALSE(board.Exists("LASTCALL.TMP"));
  }

  const std::string kDanaLine = "DANA WHITFIELD_MILLBROOK, OR_ 9:47 PM_Jun 21_28800_EC_1";
};

// A drive letter mapped onto the board's directory (as a sysop maps a share, or SUBST does),
// and the directory's own path.
TEST_F(WindowsOverlapTest, ADriveLetterAndThePathAreOneBoard) {
  ScratchDir board;
  CopyExampleBoard(board);
  const std::string drive = OwnPrefix() + "/dosdevices/t:";
  std::filesystem::remove(drive);
  std::filesystem::create_directory_symlink(board.path(), drive);
  // wine gives a run the drive letter that reaches its directory (T:\ here); start gives the
  // other half the directory's own path, on the drive of the whole file system.
  RunOptions byLetter, byPath;
  byLetter.environment = byPath.environment = {"WINEPREFIX=" + OwnPrefix()};
  std::string path = "Z:" + board.path();
  std::replace(path.begin(), path.end(), '/', '\\');
  byPath.beforeProgram = {"start", "/wait", "/b", "/d", path, "/unix"};
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    ExpectEveryCaller(board, {byLetter, byPath});
  }
  std::filesystem::remove(drive);
}

// Two wine servers on one directory stand for two machines that share it: only a lock that
// the file system enforces serialises them.
TEST_F(WindowsOverlapTest, TwoMachinesOnOneBoard) {
  ScratchDir board;
  CopyExampleBoard(board);
  RunOptions first, other;
  other.environment = {"WINEPREFIX=" + OwnPrefix()};
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    ExpectEveryCaller(board, {first, other});
  }
}

// A Linux node and a Windows node on one board: each locks the same byte of TALLY.CFG, which
// wine hands on to the system as a POSIX lock, as a file server that maps Windows locks onto
// POSIX ones does.
TEST_F(WindowsOverlapTest, ALinuxNodeAndAWindowsNodeOnOneBoard) {
  ScratchDir board;
  CopyExampleBoard(board);
  RunOptions windowsNode, linuxNode;
  linuxNode.native = true;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    ExpectEveryCaller(board, {windowsNode, linuxNode});
  }
}

}  // namespace
}  // namespace tally::testing
