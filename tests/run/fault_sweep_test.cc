// Every file-related system call of a complete run, failed in turn (EIO, or ENOSPC for a write)
// and, separately, killed at: the list, the screens and the error log must come through whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/run_tally.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

const std::string kTraced =
    "trace=openat,open,read,pread64,write,close,newfstatat,fstat,lstat,stat,statx,fsync,"
    "fdatasync,rename,renameat,renameat2,link,linkat,flock,lseek,ftruncate,unlink,unlinkat,"
    "getdents64,access,syncfs";

struct Point {
  std::string call;
  int occurrence;  // counted from the start of the process, as strace counts
};

// strace's injection at the point: the process killed there, or the call failing as a full
// disk (a write) or a failing one (any other call) fails it.
std::string InjectionAt(const Point& point, bool kill) {
  const std::string fault = kill                    ? "signal=KILL"
                            : point.call == "write" ? "error=ENOSPC"
                                                    : "error=EIO";
  return "inject=" + point.call + ":" + fault + ":when=" + std::to_string(point.occurrence);
}

// The file calls the program itself makes: those from its first open of TALLY.CFG on; before
// that the loader and the C library start up.
std::vector<Point> FilePoints(const ScratchDir& board) {
  const std::string trace = board.PathOf("points.trace");
  RunTally(board.path(), {"TALLY.CFG"}, DefaultMoment(),
           {"strace", "-f", "-qq", "-o", trace, "-e", kTraced});
  std::istringstream lines(board.Read("points.trace"));
  std::map<std::string, int> seen;
  std::vector<Point> points;
  bool started = false;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string pid, call;
    fields >> pid >> call;
    call = call.substr(0, call.find('('));
    if (call.empty() || call[0] == '+' || call[0] == '-') continue;
    const int occurrence = ++seen[call];
    if (line.find("\"TALLY.CFG\"") != std::string::npos) started = true;
    if (started) points.push_back({call, occurrence});
  }
  return points;
}

// Empty, or the header and whole entries: a line of 53 blanks, the time and date line as
// "hh:mm:ss AM - mm/dd/yy" lays it out, and a "Specific Error" line.
bool WholeErrorLog(const std::string& log) {
  const std::vector<std::string> lines = SplitDosLines(log);
  if (log.empty()) return true;
  if (lines.empty() || lines[0] != "** Marigold Last Ten Callers Error Log **") return false;
  if ((lines.size() - 1) % 3 != 0 || log.size() < 2 || log.substr(log.size() - 2) != "\r\n") {
    return false;
  }
  const std::string stamp = "Error Time / Date => 00:00:00 AM - 00/00/00";
  for (std::size_t at = 1; at < lines.size(); at += 3) {
    if (lines[at] != std::string(53, ' ') || lines[at + 1].size() != stamp.size()) return false;
    for (std::size_t i = 0; i < stamp.size(); ++i) {
      const char c = lines[at + 1][i];
      const bool fits = stamp[i] == '0'   ? c >= '0' && c <= '9'
                        : stamp[i] == 'A' ? c == 'A' || c == 'P'
                                          : c == stamp[i];
      if (!fits) return false;
    }
    if (!lines[at + 2].starts_with("Specific Error ====> ") || lines[at + 2].size() == 21) {
      return false;
    }
  }
  return true;
}

TEST(FaultSweepTest, EveryFailurePointLeavesWholeFiles) {
#ifdef TALLY_SANITIZE
  GTEST_SKIP() << "the sanitizer runtime makes system calls of its own";
#endif
  if (std::system("command -v strace >/dev/null") != 0) GTEST_SKIP() << "strace is not installed";
  ScratchDir reference;
  CopyExampleBoardWithScreens(reference);
  const std::string oldList = reference.Read("TALLY.DAT");
  const std::vector<Point> points = FilePoints(reference);
  ASSERT_GT(points.size(), 20u);
  const std::string newList = reference.Read("TALLY.DAT");
  const std::string newAnsi = Fixture("example_board.CLR");
  const std::string newPlain = Fixture("example_board.BBS");

  int tried = 0;
  for (const Point& point : points) {
    for (const bool kill : {false, true}) {
      const std::string inject = InjectionAt(point, kill);
      SCOPED_TRACE(inject);
      ScratchDir board;
      CopyExampleBoardWithScreens(board);
      const std::vector<std::string> names = board.Names();
      const RunResult run =
          RunTally(board.path(), {"TALLY.CFG"}, DefaultMoment(),
                   {"strace", "-f", "-qq", "-o", "/dev/null", "-e", kTraced, "-e", inject});
      ++tried;

      // A run that failed, rather than died, has tidied up after itself before it ended.
      if (!kill) {
        std::vector<std::string> left = board.Names();
        std::erase(left, "TALLY.ERR");
        EXPECT_EQ(left, names);
        EXPECT_EQ(board.Names("display"),
                  (std::vector<std::string>{".keep", "LASTTEN.BBS", "LASTTEN.CLR"}));
      }

      const std::string list = board.Read("TALLY.DAT");
      EXPECT_TRUE(list == oldList || list == newList) << list;
      const std::string ansi = board.Read("display/LASTTEN.CLR");
      EXPECT_TRUE(ansi == kPreviousAnsi || ansi == newAnsi) << ansi;
      const std::string plain = board.Read("display/LASTTEN.BBS");
      EXPECT_TRUE(plain == kPreviousPlain || plain == newPlain) << plain;
      if (board.Exists("TALLY.ERR")) {
        EXPECT_TRUE(WholeErrorLog(board.Read("TALLY.ERR"))) << board.Read("TALLY.ERR");
      }

      if (kill) {
        EXPECT_EQ(run.exitCode, -1);
      } else if (run.exitCode != 0) {
        const int want = point.call == "write" ? 101 : 5;
        EXPECT_TRUE(run.exitCode == want || run.exitCode == 105) << run.exitCode;
        const std::string line = "Runtime error " + std::to_string(run.exitCode) + ": ";
        EXPECT_NE(run.errorOutput.find(line), std::string::npos) << run.errorOutput;
        EXPECT_EQ(run.errorOutput.back(), '\n');
      } else if (!run.errorOutput.empty()) {
        // A failed open is a fatal error: its screen, and one more entry in the log.
        EXPECT_NE(run.errorOutput.find("Program Halting!!!"), std::string::npos) << run.errorOutput;
        EXPECT_NE(board.Read("TALLY.ERR").find("Specific Error"), std::string::npos);
      }

      // Whatever happened, the next run works, puts its caller at the head of the list, and
      // leaves no temporary of either run behind.
      const RunResult next = RunTally(board.path(), {"TALLY.CFG"});
      EXPECT_EQ(next.exitCode, 0) << next.errorOutput;
      EXPECT_EQ(board.Read("TALLY.DAT").substr(0, newList.find('\r')),
                newList.substr(0, newList.find('\r')));
      EXPECT_FALSE(board.Exists("LASTCALL.TMP"));
      EXPECT_EQ(board.Names("display"),
                (std::vector<std::string>{".keep", "LASTTEN.BBS", "LASTTEN.CLR"}));
    }
  }
  std::printf("fault sweep: %d failure points tried\n", tried);
}

// With the history on, with no history yet and with one: wherever a call of the run fails or
// the run is killed, the history holds each call once or not at all and never half a record, a
// call on the list is in the history too, and the next run numbers its call after the last
// whole one.
TEST(FaultSweepTest, WithTheHistoryEachCallOnceOrNotAtAll) {
#ifdef TALLY_SANITIZE
  GTEST_SKIP() << "the sanitizer runtime makes system calls of its own";
#endif
  if (std::system("command -v strace >/dev/null") != 0) GTEST_SKIP() << "strace is not installed";
  int tried = 0;
  // Without a history before, with one, and with one whose last call the run's rolls up.
  for (const int variant : {0, 1, 2}) {
    const bool historyBefore = variant > 0;
    const std::string options =
        variant == 2 ? "HISTORY = ON\r\nROLL UP = 1 day\r\n" : "HISTORY = ON\r\n";
    ScratchDir first;
    CopyExampleBoard(first);
    first.Write("TALLY.OPT", options);
    RunTally(first.path(), {"TALLY.CFG"});
    const std::string earlier = historyBefore ? first.Read("TALLY.HIS") : "";
    // The caller's entry earlier that evening, so that the list the run rolls up is another.
    std::string earlierList = first.Read("TALLY.DAT");
    earlierList.replace(earlierList.find(" 9:47 PM"), 8, " 9:30 PM");
    const auto prepare = [&](const ScratchDir& board) {
      CopyExampleBoardWithScreens(board);
      board.Write("TALLY.OPT", options);
      if (historyBefore) board.Write("TALLY.HIS", earlier);
      if (variant == 2) board.Write("TALLY.DAT", earlierList);
    };
    ScratchDir reference;
    prepare(reference);
    const std::string oldList = reference.Read("TALLY.DAT");
    const std::vector<Point> points = FilePoints(reference);
    const std::string recorded = reference.Read("TALLY.HIS");
    const std::string newList = reference.Read("TALLY.DAT");
    ASSERT_GT(recorded.size(), earlier.size());
    for (const Point& point : points) {
      for (const bool kill : {false, true}) {
        const std::string inject = InjectionAt(point, kill);
        SCOPED_TRACE(inject + (variant == 2    ? " rolling up"
                               : historyBefore ? " with a history"
                                               : " without one"));
        ScratchDir board;
        prepare(board);
        RunTally(board.path(), {"TALLY.CFG"}, DefaultMoment(),
                 {"strace", "-f", "-qq", "-o", "/dev/null", "-e", kTraced, "-e", inject});
        ++tried;
        const std::string history = board.Exists("TALLY.HIS") ? board.Read("TALLY.HIS") : "";
        EXPECT_TRUE(history == earlier || history == recorded) << history;
        const std::string list = board.Read("TALLY.DAT");
        EXPECT_TRUE(list == oldList || list == newList) << list;
        if (list == newList) {
          EXPECT_EQ(history, recorded) << "a call on the list that the history lacks";
        }
        // The next run's call follows the last whole one, once.
        ASSERT_EQ(RunTally(board.path(), {"TALLY.CFG"}).exitCode, 0);
        const std::vector<std::string> lines = SplitDosLines(board.Read("TALLY.HIS"));
        ASSERT_FALSE(lines.empty());
        for (std::size_t at = 0; at < lines.size(); ++at) {
          EXPECT_TRUE(lines[at].starts_with(std::to_string(at + 1) + "\t")) << lines[at];
        }
      }
    }
  }
  std::printf("fault sweep with the history: %d failure points tried\n", tried);
}

// The same over a run that ends in a fatal error (no TALLY.CFG), with no log yet and with one:
// the log's creation, the read of its tail and its append, each failed and killed at. The log
// is whole or absent, and the next run adds its entry to it.
TEST(FaultSweepTest, EveryFailurePointOfAFatalRunLeavesAWholeLog) {
#ifdef TALLY_SANITIZE
  GTEST_SKIP() << "the sanitizer runtime makes system calls of its own";
#endif
  if (std::system("command -v strace >/dev/null") != 0) GTEST_SKIP() << "strace is not installed";
  const std::string header = "** Marigold Last Ten Callers Error Log **\r\n";
  const std::string entry = std::string(53, ' ') +
                            "\r\nError Time / Date => 03:07:45 PM - 06/21/94\r\n"
                            "Specific Error ====> Unable To Locate TALLY.CFG File.\r\n";
  int tried = 0;
  for (const bool logBefore : {false, true}) {
    const auto prepare = [&](const ScratchDir& board) {
      CopyExampleBoardWithScreens(board);
      std::filesystem::remove(board.PathOf("TALLY.CFG"));
      if (logBefore) board.Write("TALLY.ERR", header + entry);
    };
    ScratchDir reference;
    prepare(reference);
    const std::vector<Point> points = FilePoints(reference);
    ASSERT_GT(points.size(), 3u);
    for (const Point& point : points) {
      for (const bool kill : {false, true}) {
        const std::string inject = InjectionAt(point, kill);
        SCOPED_TRACE(inject + (logBefore ? " with a log" : " without a log"));
        ScratchDir board;
        prepare(board);
        const RunResult run =
            RunTally(board.path(), {"TALLY.CFG"}, DefaultMoment(),
                     {"strace", "-f", "-qq", "-o", "/dev/null", "-e", kTraced, "-e", inject});
        ++tried;
        const std::string log = board.Exists("TALLY.ERR") ? board.Read("TALLY.ERR") : "";
        EXPECT_TRUE(log.empty() || log == header + entry || log == header + entry + entry ||
                    (!logBefore && log == header + entry))
            << log;
        if (logBefore) {
          EXPECT_NE(log, "");
        }
        if (kill) {
          EXPECT_EQ(run.exitCode, -1);
        } else if (run.exitCode != 0) {
          // The screen's message first, then what kept it from the log.
          const std::string line = "Runtime error " + std::to_string(run.exitCode) + ": ";
          EXPECT_EQ(run.errorOutput.find("tally: Not Able To Locate CFG File!"), 0u)
              << run.errorOutput;
          EXPECT_NE(run.errorOutput.find(line), std::string::npos) << run.errorOutput;
        }
        const RunResult next = RunTally(board.path(), {"TALLY.CFG"});
        EXPECT_EQ(next.exitCode, 0) << next.errorOutput;
        const std::string after = board.Read("TALLY.ERR");
        EXPECT_TRUE(after == header + entry || after == header + entry + entry ||
                    after == header + entry + entry + entry)
            << after;
        EXPECT_EQ(board.Names(),
                  (std::vector<std::string>{"TALLY.DAT", "TALLY.ERR", "display", "host"}));
        EXPECT_EQ(board.Read("display/LASTTEN.CLR"), kPreviousAnsi);
      }
    }
  }
  std::printf("fault sweep of fatal runs: %d failure points tried\n", tried);
}

}  // namespace
}  // namespace tally::testing

namespace tally::testing {
namespace {

// What a run does where the file system has no unnamed files (FAT, a network share) and where
// there is no /proc to name one by: the same screens, and nothing left beside them.
TEST(FaultSweepTest, WithoutUnnamedFilesOrProcTheScreensAreTheSame) {
#ifdef TALLY_SANITIZE
  GTEST_SKIP() << "the sanitizer runtime makes system calls of its own";
#endif
  if (std::system("command -v strace >/dev/null") != 0) GTEST_SKIP() << "strace is not installed";
  // Which openat calls of a run create the screens' unnamed temporaries.
  ScratchDir probe;
  CopyExampleBoardWithScreens(probe);
  const std::string trace = probe.PathOf("openat.trace");
  RunTally(probe.path(), {"TALLY.CFG"}, DefaultMoment(),
           {"strace", "-f", "-qq", "-o", trace, "-e", "trace=openat"});
  std::istringstream lines(probe.Read("openat.trace"));
  std::vector<int> unnamed;
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("openat(") == std::string::npos) continue;
    ++count;
    if (line.find("O_TMPFILE") != std::string::npos) unnamed.push_back(count);
  }
  ASSERT_EQ(unnamed.size(), 2u);
  // Refused, the first is made with a name, which is one more openat before the second.
  const int second = unnamed[1] + 1;
  const std::string both = std::to_string(unnamed[0]) + ".." + std::to_string(second) + "+" +
                           std::to_string(second - unnamed[0]);

  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"no unnamed files", {"-e", "inject=openat:error=EOPNOTSUPP:when=" + both}},
      {"no /proc", {"-e", "inject=linkat:error=ENOENT"}},
  };
  for (const auto& [name, inject] : cases) {
    SCOPED_TRACE(name);
    ScratchDir board;
    CopyExampleBoardWithScreens(board);
    std::vector<std::string> wrapper = {"strace", "-f", "-qq", "-o", board.PathOf("run.trace")};
    wrapper.insert(wrapper.end(), inject.begin(), inject.end());
    const RunResult run = RunTally(board.path(), {"TALLY.CFG"}, DefaultMoment(), wrapper);
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    // Both screens were made under names of their own, created exclusively.
    std::istringstream calls(board.Read("run.trace"));
    std::filesystem::remove(board.PathOf("run.trace"));
    int named = 0;
    for (std::string call; std::getline(calls, call);) {
      if (call.find("openat(AT_FDCWD, \"display/LASTTEN.") != std::string::npos &&
          call.find("O_EXCL") != std::string::npos && call.find(" = -1") == std::string::npos) {
        ++named;
      }
    }
    EXPECT_EQ(named, 2);
    EXPECT_EQ(board.Read("display/LASTTEN.CLR"), Fixture("example_board.CLR"));
    EXPECT_EQ(board.Read("display/LASTTEN.BBS"), Fixture("example_board.BBS"));
    EXPECT_EQ(board.Names("display"),
              (std::vector<std::string>{".keep", "LASTTEN.BBS", "LASTTEN.CLR"}));
  }
}

}  // namespace
}  // namespace tally::testing
