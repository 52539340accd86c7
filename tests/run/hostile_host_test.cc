// Whatever a host leaves in the board's directories (links, FIFOs, devices, stale temporaries,
// closed descriptors, a stalled node, a file-size limit), a run writes only files it created
// itself, never hangs, and ends with the error that names what is wrong.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/board.h"
#include "support/run_tally.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

namespace fs = std::filesystem;

const std::string kDana = "DANA WHITFIELD_MILLBROOK, OR_ 9:47 PM_Jun 21_28800_EC_1";
const std::string kVictim = "precious, and outside the board";

void Fifo(const ScratchDir& dir, const std::string& name) {
  fs::remove(dir.PathOf(name));
  ASSERT_EQ(mkfifo(dir.PathOf(name).c_str(), 0666), 0);
}

void Link(const ScratchDir& dir, const std::string& name, const std::string& target) {
  fs::remove(dir.PathOf(name));
  fs::create_symlink(target, dir.PathOf(name));
}

struct Expected {
  int exitCode;
  const char* console;  // what standard error holds, in part; "" for a silent run
  bool listUpdated;
};

constexpr Expected kComplete = {0, "", true};

Expected Fatal(const char* screen) { return {0, screen, false}; }

constexpr Expected kLogRefused = {105, "Runtime error 105: file not open for output (", false};

struct Case {
  const char* name;
  void (*prepare)(const ScratchDir& board, const ScratchDir& outside);
  Expected expected;
  bool normalUser = false;
  std::vector<std::string> wrapper = {};
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Links and leftovers at the temporaries' names.
      {"a link at LASTCALL.TMP to a file outside",
       [](const ScratchDir& b, const ScratchDir& o) {
         Link(b, "LASTCALL.TMP", o.PathOf("victim"));
       },
       kComplete},
      {"a dangling link at LASTCALL.TMP",
       [](const ScratchDir& b, const ScratchDir& o) { Link(b, "LASTCALL.TMP", o.PathOf("new")); },
       kComplete},
      {"a hard link at LASTCALL.TMP to a file outside",
       [](const ScratchDir& b, const ScratchDir& o) {
         fs::create_hard_link(o.PathOf("victim"), b.PathOf("LASTCALL.TMP"));
       },
       kComplete},
      {"a leftover LASTCALL.TMP of another user, read-only",
       [](const ScratchDir& b, const ScratchDir&) {
         b.Write("LASTCALL.TMP", "half a list");
         ASSERT_EQ(chown(b.PathOf("LASTCALL.TMP").c_str(), 0, 0), 0);
         chmod(b.PathOf("LASTCALL.TMP").c_str(), 0444);
       },
       kComplete, true},
      {"links at the screens' former temporaries' names",
       [](const ScratchDir& b, const ScratchDir& o) {
         Link(b, "display/LASTTEN.CLR.TMP", o.PathOf("victim"));
         Link(b, "display/LASTTEN.BBS.TMP", o.PathOf("new"));
       },
       kComplete},
      {"a hard link and a sysop's file at the screens' former temporaries' names",
       [](const ScratchDir& b, const ScratchDir& o) {
         fs::create_hard_link(o.PathOf("victim"), b.PathOf("display/LASTTEN.CLR.TMP"));
         b.Write("display/LASTTEN.BBS.TMP", "the sysop's own");
       },
       kComplete},
      {"directories of another user at the screens' former temporaries' names",
       [](const ScratchDir& b, const ScratchDir&) {
         for (const char* name : {"display/LASTTEN.CLR.TMP", "display/LASTTEN.BBS.TMP"}) {
           b.MakeDirectory(name);
           ASSERT_EQ(chown(b.PathOf(name).c_str(), 0, 0), 0);
         }
       },
       kComplete, true},
      {"the screens are links to files outside",
       [](const ScratchDir& b, const ScratchDir& o) {
         Link(b, "display/LASTTEN.CLR", o.PathOf("victim"));
         Link(b, "display/LASTTEN.BBS", o.PathOf("victim"));
       },
       kComplete},
      {"TALLY.ERR is a link to a file outside",
       [](const ScratchDir& b, const ScratchDir& o) {
         fs::remove(b.PathOf("TALLY.CFG"));
         Link(b, "TALLY.ERR", o.PathOf("victim"));
       },
       kLogRefused},
      {"TALLY.ERR is a dangling link",
       [](const ScratchDir& b, const ScratchDir& o) {
         fs::remove(b.PathOf("TALLY.CFG"));
         Link(b, "TALLY.ERR", o.PathOf("new"));
       },
       kLogRefused},
      {"TALLY.ERR is a hard link to a file outside",
       [](const ScratchDir& b, const ScratchDir& o) {
         fs::remove(b.PathOf("TALLY.CFG"));
         fs::create_hard_link(o.PathOf("victim"), b.PathOf("TALLY.ERR"));
       },
       kLogRefused},

      // FIFOs and devices where the inputs should be: each the error of a missing file.
      {"a FIFO as TALLY.CFG", [](const ScratchDir& b, const ScratchDir&) { Fifo(b, "TALLY.CFG"); },
       Fatal("Not Able To Locate CFG File!")},
      {"a FIFO as MGDOORS.DAT",
       [](const ScratchDir& b, const ScratchDir&) { Fifo(b, "host/MGDOORS.DAT"); },
       Fatal("Not Able To Locate MGDOORS.DAT File!")},
      {"a FIFO as CALLERS.TMP",
       [](const ScratchDir& b, const ScratchDir&) { Fifo(b, "host/CALLERS.TMP"); },
       Fatal("Not Able To Locate CALLERS.TMP File!")},
      {"a FIFO as TALLY.DAT", [](const ScratchDir& b, const ScratchDir&) { Fifo(b, "TALLY.DAT"); },
       Fatal("Not Able To Open TALLY.DAT File!")},
      {"a FIFO as LASTCALL.TMP",
       [](const ScratchDir& b, const ScratchDir&) { Fifo(b, "LASTCALL.TMP"); }, kComplete},
      {"a FIFO as TALLY.ERR",
       [](const ScratchDir& b, const ScratchDir&) {
         fs::remove(b.PathOf("TALLY.CFG"));
         Fifo(b, "TALLY.ERR");
       },
       kLogRefused},
      {"TALLY.CFG is a link to /dev/zero",
       [](const ScratchDir& b, const ScratchDir&) { Link(b, "TALLY.CFG", "/dev/zero"); },
       Fatal("Not Able To Locate CFG File!")},
      {"MGDOORS.DAT is a link to /dev/zero",
       [](const ScratchDir& b, const ScratchDir&) { Link(b, "host/MGDOORS.DAT", "/dev/zero"); },
       Fatal("Not Able To Locate MGDOORS.DAT File!")},
      {"CALLERS.TMP is a link to /dev/zero",
       [](const ScratchDir& b, const ScratchDir&) { Link(b, "host/CALLERS.TMP", "/dev/zero"); },
       Fatal("Not Able To Locate CALLERS.TMP File!")},
      {"TALLY.DAT is a link to /dev/zero",
       [](const ScratchDir& b, const ScratchDir&) { Link(b, "TALLY.DAT", "/dev/zero"); },
       Fatal("Not Able To Open TALLY.DAT File!")},

      // A directory that can be written but not read cannot be locked: the run goes on.
      {"the board's directory cannot be read",
       [](const ScratchDir& b, const ScratchDir&) { chmod(b.path().c_str(), 0333); }, kComplete,
       true},

      // A file-size limit is a full disk, whichever file meets it.
      {"a file-size limit that the screens exceed",
       [](const ScratchDir&, const ScratchDir&) {},
       {101,
        "Runtime error 101: write failed (File too large, system error 27): display\\LASTTEN.CLR",
        false},
       false,
       {"prlimit", "--fsize=1024", "--"}},
      {"a file-size limit that the log's entry would cross",
       [](const ScratchDir& b, const ScratchDir&) {
         fs::remove(b.PathOf("TALLY.CFG"));
         b.Write("TALLY.ERR",
                 "** Marigold Last Ten Callers Error Log **\r\n" + std::string(960, '.') + "\r\n");
       },
       {101, "Runtime error 101: write failed (File too large, system error 27): TALLY.ERR", false},
       false,
       {"prlimit", "--fsize=1100", "--"}},

      // Control bytes in the configured display name reach neither the console nor the log.
      {"escape sequences in the display name",
       [](const ScratchDir& b, const ScratchDir&) {
         b.Write("TALLY.CFG",
                 DosLines({"", "T", "", "", "\x1B[2J\x1B]0;X\x07", "nowhere\\", "host\\", "10<"}));
       },
       Fatal("tally: Error In Creating [2J ]0;X .CLR Display File Program Halting!!!")},
  };
  return cases;
}

// The cases run as root, or those run as a normal user, whose test is skipped where no normal
// user can be had.
void CheckCases(bool asNormalUser) {
  const std::vector<std::string> normalUser =
      asNormalUser ? AsNormalUser() : std::vector<std::string>{};
  if (asNormalUser && normalUser.empty()) GTEST_SKIP() << kNoNormalUser;
  for (const Case& c : Cases()) {
    if (c.normalUser != asNormalUser) continue;
    SCOPED_TRACE(c.name);
    ScratchDir board, outside;
    CopyExampleBoardWithScreens(board);
    outside.Write("victim", kVictim);
    if (c.normalUser) {
      GiveToNormalUser(board.path());
      GiveToNormalUser(outside.path());
    }
    c.prepare(board, outside);
    const auto outsideBefore = Snapshot(outside.path());
    auto displayBefore = Snapshot(board.PathOf("display"));
    const bool listIsFile = fs::is_regular_file(board.PathOf("TALLY.DAT"));  // a FIFO would block
    const std::string list = listIsFile ? board.Read("TALLY.DAT") : "";

    RunOptions options;
    options.wrapper = c.normalUser ? normalUser : c.wrapper;
    options.timeLimitSeconds = 20;
    const RunResult run = RunTally(board.path(), {"TALLY.CFG"}, options);
    chmod(board.path().c_str(), 0755);

    EXPECT_FALSE(run.timedOut);
    EXPECT_LT(run.seconds, 5.0);
    EXPECT_EQ(run.exitCode, c.expected.exitCode) << run.errorOutput;
    if (*c.expected.console == '\0') {
      EXPECT_EQ(run.errorOutput, "");
    } else {
      EXPECT_NE(run.errorOutput.find(c.expected.console), std::string::npos) << run.errorOutput;
    }
    EXPECT_EQ(Snapshot(outside.path()), outsideBefore);
    if (fs::is_regular_file(fs::symlink_status(board.PathOf("TALLY.ERR")))) {
      EXPECT_EQ(board.Read("TALLY.ERR").find('\x1B'), std::string::npos);
    }
    if (c.expected.listUpdated) {
      EXPECT_EQ(board.Read("TALLY.DAT").substr(0, kDana.size()), kDana);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(board.PathOf("TALLY.DAT"))));
      EXPECT_EQ(board.Read("display/LASTTEN.CLR"), Fixture("example_board.CLR"));
      EXPECT_EQ(board.Read("display/LASTTEN.BBS"), Fixture("example_board.BBS"));
    } else if (listIsFile) {
      EXPECT_EQ(board.Read("TALLY.DAT"), list);
    }
    // Nothing is left behind: no LASTCALL.TMP, and in the display directory no name but the
    // two screens has come or gone or changed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(board.PathOf("LASTCALL.TMP"))) &&
                 c.expected.listUpdated);
    auto displayAfter = Snapshot(board.PathOf("display"));
    for (auto* snapshot : {&displayAfter, &displayBefore}) {
      snapshot->erase("LASTTEN.CLR");
      snapshot->erase("LASTTEN.BBS");
    }
    EXPECT_EQ(displayAfter, displayBefore);
  }
}

TEST(HostileHostTest, ARunWritesOnlyItsOwnFilesAndNeverHangs) { CheckCases(false); }

TEST(HostileHostTest, ARunWritesOnlyItsOwnFilesAndNeverHangsAsANormalUser) { CheckCases(true); }

// A run that closes with an error log on a closed standard stream would write its console
// lines into the log.
TEST(HostileHostTest, ClosedStandardStreamsNeverReceiveAFile) {
  const std::vector<std::vector<int>> closings = {{2}, {1}, {0}, {0, 1, 2}, {1, 2}};
  for (const std::vector<int>& closed : closings) {
    SCOPED_TRACE(::testing::PrintToString(closed));
    ScratchDir dir;
    RunOptions options;
    options.closedStreams = closed;
    const RunResult run = RunTally(dir.path(), {"TALLY.CFG"}, options);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Read("TALLY.ERR"),
              "** Marigold Last Ten Callers Error Log **\r\n" + std::string(53, ' ') +
                  "\r\nError Time / Date => 03:07:45 PM - 06/21/94\r\n"
                  "Specific Error ====> Unable To Locate TALLY.CFG File.\r\n");
  }
}

// Runs that fail at the same moment, with no log yet: one of them creates it, every entry
// arrives whole, and none is lost.
TEST(HostileHostTest, SimultaneousFatalRunsLoseNoLogEntry) {
  constexpr int kRuns = 32;
  const std::string entry = std::string(53, ' ') +
                            "\r\nError Time / Date => 03:07:45 pm - 06/21/94\r\n"
                            "Specific Error ====> CONFIG File Name Not On Command Line.\r\n";
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    ScratchDir dir, gateDir;
    // Every run waits at the gate, a FIFO, for a line of its own; the test writes them all at
    // once. It holds the FIFO open meanwhile, so that a run that comes late (on a loaded
    // machine) still finds its line and never waits for a writer that has gone.
    const std::string gate = gateDir.PathOf("gate");
    ASSERT_EQ(mkfifo(gate.c_str(), 0666), 0);
    const int gateFd = open(gate.c_str(), O_RDWR);
    ASSERT_GE(gateFd, 0);
    RunOptions options;
    options.wrapper = {"sh", "-c", "read x <\"$0\"; exec \"$@\"", gate};
    std::vector<std::thread> runs;
    for (int i = 0; i < kRuns; ++i) runs.emplace_back([&] { RunTally(dir.path(), {}, options); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string lines(kRuns, '\n');
    ASSERT_EQ(write(gateFd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    for (std::thread& run : runs) run.join();
    close(gateFd);
    const std::string log = dir.Read("TALLY.ERR");
    const std::string header = "** Marigold Last Ten Callers Error Log **\r\n";
    ASSERT_EQ(log.substr(0, header.size()), header);
    const std::string entries = log.substr(header.size());
    // Every entry is the same text: the log is that text, once for each run.
    std::string want;
    for (int i = 0; i < kRuns; ++i) want += entry;
    EXPECT_EQ(entries, want);
    EXPECT_EQ(Snapshot(dir.path()).size(), 1u);  // the log, and no temporary beside it
  }
}

// A run stopped while it holds the list (here the test holds the lock in its place) keeps the
// next run from the list only: that run still writes both screens, and when the wait runs out
// it says what is wrong.
TEST(HostileHostTest, AStalledNodeHoldsUpTheListOnly) {
  ScratchDir board;
  CopyExampleBoardWithScreens(board);
  const std::string list = board.Read("TALLY.DAT");
  const int held = open(board.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const RunResult run = RunTally(board.path(), {"TALLY.CFG"});
  close(held);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_GT(run.seconds, 5.0);
  EXPECT_LT(run.seconds, 30.0);
  EXPECT_NE(run.errorOutput.find("tally: TALLY.DAT Is Held By Another Run! Program Halting!!!"),
            std::string::npos)
      << run.errorOutput;
  EXPECT_NE(board.Read("TALLY.ERR")
                .find("Specific Error ====> TALLY.DAT Held Too Long By Another "
                      "Run.\r\n"),
            std::string::npos);
  EXPECT_EQ(board.Read("TALLY.DAT"), list);
  EXPECT_EQ(board.Read("display/LASTTEN.CLR"), Fixture("example_board.CLR"));
  EXPECT_EQ(board.Read("display/LASTTEN.BBS"), Fixture("example_board.BBS"));
  EXPECT_FALSE(board.Exists("LASTCALL.TMP"));
}

}  // namespace
}  // namespace tally::testing
