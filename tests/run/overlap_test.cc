// Two callers can hang up at once on a multi-node board: runs that overlap in one directory
// must each add their line, and none may lose or tear the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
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

// Many runs at once, each for a caller of its own: TALLY.CFG names /dev/fd/3 as the host's
// directory, and each run starts with a host directory of its own open there. Every update the
// runs make is kept (by the preloaded drive stand-in, as it is renamed into place), so that the
// whole chain can be checked: each list is its caller's line and the first nine of the list
// before it. A run killed at a random moment may or may not have listed its caller, and one
// killed between the rename and the keeping leaves a link of the chain unseen; every other run
// lists its caller exactly once.
void RunChain(int runs, bool killSome) {
  ScratchDir board, hosts, history;
  CopyExampleBoard(board);
  std::string config = board.Read("TALLY.CFG");
  config.replace(config.find("host\\"), 5, "/dev/fd/3");
  board.Write("TALLY.CFG", config);
  std::vector<std::string> callers;
  for (int i = 0; i < runs; ++i) {
    callers.push_back("CALLER " + std::to_string(i));
    WriteDoorFile(board, {{2, callers.back()}});
    const std::string host = std::to_string(i);
    hosts.MakeDirectory(host);
    hosts.Write(host + "/MGDOORS.DAT", board.Read("host/MGDOORS.DAT"));
    hosts.Write(host + "/CALLERS.TMP", board.Read("host/CALLERS.TMP"));
  }
  const std::vector<std::string> first = SplitDosLines(board.Read("TALLY.DAT"));

  std::mt19937 random(static_cast<unsigned>(runs));
  std::vector<RunOptions> options(static_cast<std::size_t>(runs));
  std::set<std::string> killed;
  for (int i = 0; i < runs; ++i) {
    RunOptions& o = options[static_cast<std::size_t>(i)];
    o.directoryOnFd3 = hosts.PathOf(std::to_string(i));
    o.environment = {"FAKE_DRIVE_LIST_HISTORY=" + history.path()};
    if (killSome && i % 4 == 0) {
      o.killAfterMicroseconds = 1 + static_cast<int>(random() % 20000);
      killed.insert(callers[static_cast<std::size_t>(i)]);
    }
  }
  const std::vector<RunResult> results = RunTallyAtOnce(board.path(), {"TALLY.CFG"}, options);
  for (int i = 0; i < runs; ++i) {
    const RunResult& result = results[static_cast<std::size_t>(i)];
    if (killed.count(callers[static_cast<std::size_t>(i)]) != 0 && result.exitCode == -1) continue;
    EXPECT_EQ(result.exitCode, 0) << callers[static_cast<std::size_t>(i)] << result.errorOutput;
    EXPECT_EQ(result.errorOutput, "") << callers[static_cast<std::size_t>(i)];
  }

  // The chain, in the order the lists were put in place.
  std::vector<std::string> versions = history.Names();
  std::erase_if(versions, [](const std::string& name) { return name.starts_with("."); });
  const auto died = std::count_if(results.begin(), results.end(),
                                  [](const RunResult& r) { return r.exitCode == -1; });
  std::printf("%d runs at once, %d killed before their end, %zu lists put in place\n", runs,
              static_cast<int>(died), versions.size());
  // Each list follows one put in place before it. A killed run's list was kept, but may have
  // died before its rename: until a list that surely landed follows, the chain may go on from
  // it or from the ones before it. Each candidate carries the callers it adds since the last
  // list that surely landed.
  struct Candidate {
    std::vector<std::string> list;
    std::vector<std::string> callers;
  };
  const auto follows = [](const std::vector<std::string>& earlier,
                          const std::vector<std::string>& later) {
    return std::equal(earlier.begin(), earlier.begin() + 9, later.begin() + 1);
  };
  const auto callerOf = [](const std::vector<std::string>& list) {
    return list[0].substr(0, list[0].find('_'));
  };
  std::vector<std::string> start = first;
  start.resize(10);
  std::vector<Candidate> candidates = {{start, {}}};
  std::multiset<std::string> listed;
  for (const std::string& version : versions) {
    SCOPED_TRACE(version);
    const std::vector<std::string> list = SplitDosLines(history.Read(version));
    ASSERT_EQ(list.size(), 10u);
    const auto before = std::find_if(candidates.begin(), candidates.end(),
                                     [&](const Candidate& c) { return follows(c.list, list); });
    ASSERT_NE(before, candidates.end()) << list[0] << " follows no list put in place before it";
    Candidate next{list, before->callers};
    next.callers.push_back(callerOf(list));
    if (killed.count(callerOf(list)) != 0) {
      candidates.push_back(next);
    } else {
      listed.insert(next.callers.begin(), next.callers.end());
      candidates = {{list, {}}};
    }
  }
  // The list in place is one of the candidates: the last that surely landed, or a killed
  // run's after it.
  const std::vector<std::string> now = SplitDosLines(board.Read("TALLY.DAT"));
  const auto last = std::find_if(candidates.begin(), candidates.end(),
                                 [&](const Candidate& c) { return c.list == now; });
  ASSERT_NE(last, candidates.end()) << now[0];
  listed.insert(last->callers.begin(), last->callers.end());
  for (const std::string& caller : callers) {
    const std::size_t times = listed.count(caller);
    if (killed.count(caller) != 0) {
      EXPECT_LE(times, 1u) << caller;
    } else {
      EXPECT_EQ(times, 1u) << caller;
    }
  }

  // The next run tidies whatever the killed ones left.
  RunOptions tidy;
  tidy.directoryOnFd3 = hosts.PathOf("0");
  const RunResult next = RunTally(board.path(), {"TALLY.CFG"}, tidy);
  EXPECT_EQ(next.exitCode, 0) << next.errorOutput;
  EXPECT_EQ(board.Names(), (std::vector<std::string>{"TALLY.CFG", "TALLY.DAT", "display", "host"}));
  EXPECT_EQ(board.Names("display"),
            (std::vector<std::string>{".keep", "LASTTEN.BBS", "LASTTEN.CLR"}));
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
    const std::string old = DosLines({"FIRST_X_ 1:00 PM_Jan 01_2400_EC_1",
                                      "SECOND_X_ 1:00 PM_Jan 01_2400_EC_2"});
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

TEST(OverlapChainTest, EightRunsAtOnce) { RunChain(8, false); }
TEST(OverlapChainTest, ThirtyTwoRunsAtOnce) { RunChain(32, false); }
TEST(OverlapChainTest, TwoHundredRunsAtOnce) { RunChain(200, false); }
TEST(OverlapChainTest, ThirtyTwoRunsAtOnceSomeKilled) { RunChain(32, true); }
TEST(OverlapChainTest, TwoHundredRunsAtOnceSomeKilled) { RunChain(200, true); }

}  // namespace
}  // namespace tally::testing
