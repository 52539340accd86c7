// Many runs at once on one board, each for a caller of its own, some killed: the whole chain
// of lists they put in place is checked. Native only: each run's host directory is reached
// through /dev/fd/3.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/run_tally.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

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

TEST(OverlapChainTest, EightRunsAtOnce) { RunChain(8, false); }
TEST(OverlapChainTest, ThirtyTwoRunsAtOnce) { RunChain(32, false); }
TEST(OverlapChainTest, TwoHundredRunsAtOnce) { RunChain(200, false); }
TEST(OverlapChainTest, ThirtyTwoRunsAtOnceSomeKilled) { RunChain(32, true); }
TEST(OverlapChainTest, TwoHundredRunsAtOnceSomeKilled) { RunChain(200, true); }

// Eight runs at once of callers that repeat within the roll-up's period, the history on: each
// caller is once on the list, newest first in the order of his last call in the history; the
// list's other callers are all kept; and every call is in the history, numbered once.
TEST(OverlapChainTest, RepeatsAtOnceLeaveEachCallerOnce) {
  const std::vector<std::string> callers = {"CALLER A", "CALLER B", "CALLER A", "CALLER B",
                                            "CALLER C", "CALLER A", "CALLER B", "CALLER D"};
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    ScratchDir board, hosts;
    CopyExampleBoard(board);
    std::string config = board.Read("TALLY.CFG");
    config.replace(config.find("host\\"), 5, "/dev/fd/3");
    board.Write("TALLY.CFG", config);
    board.Write("TALLY.OPT", DosLines({"HISTORY = ON", "ROLL UP = 1 day"}));
    const std::vector<std::string> before = SplitDosLines(board.Read("TALLY.DAT"));
    std::vector<RunOptions> options(callers.size());
    for (std::size_t i = 0; i < callers.size(); ++i) {
      WriteDoorFile(board, {{2, callers[i]}});
      const std::string host = std::to_string(i);
      hosts.MakeDirectory(host);
      hosts.Write(host + "/MGDOORS.DAT", board.Read("host/MGDOORS.DAT"));
      hosts.Write(host + "/CALLERS.TMP", board.Read("host/CALLERS.TMP"));
      options[i].directoryOnFd3 = hosts.PathOf(host);
    }
    for (const RunResult& result : RunTallyAtOnce(board.path(), {"TALLY.CFG"}, options)) {
      EXPECT_EQ(result.exitCode, 0) << result.errorOutput;
    }
    const std::vector<std::string> calls = SplitDosLines(board.Read("TALLY.HIS"));
    ASSERT_EQ(calls.size(), callers.size());
    // Each caller's last call, newest first, as the history numbers them.
    std::vector<std::string> newestFirst;
    for (std::size_t n = calls.size(); n-- > 0;) {
      EXPECT_TRUE(calls[n].starts_with(std::to_string(n + 1) + "\t")) << calls[n];
      const std::string name = calls[n].substr(calls[n].find("CALLER "), 8);
      if (std::find(newestFirst.begin(), newestFirst.end(), name) == newestFirst.end()) {
        newestFirst.push_back(name);
      }
    }
    const std::vector<std::string> lines = SplitDosLines(board.Read("TALLY.DAT"));
    ASSERT_EQ(lines.size(), 10u);
    for (std::size_t place = 0; place < newestFirst.size(); ++place) {
      EXPECT_TRUE(lines[place].starts_with(newestFirst[place] + "_")) << lines[place];
    }
    // The four callers the list held before, in their order, after the four of the round.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.begin() + 8),
              std::vector<std::string>(before.begin(), before.begin() + 4));
  }
}

}  // namespace
}  // namespace tally::testing
