// The watcher's hold on the system, as POSIX has it: the board's directory as it was opened,
// the account it takes for good, the programs it trusts, and runs that leave nothing behind.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/watch.h"
#include "support/scratch_dir.h"

namespace tally::platform {
namespace {

using tally::testing::ScratchDir;

constexpr uid_t kNobody = 65534;

// In a child: takes the account, and ends with 0 when the process is now `user` alone, with the
// account's own primary group, no group of root's, and no way back to root; else says what
// differs, and ends with 1 (refused) or 2 (taken wrongly).
[[noreturn]] void TakeAndJudge(const std::string& directory, const std::string& named, uid_t user) {
  BoardDirectory board;
  WatchAccount account;
  std::string reason;
  if (!OpenBoard(directory, board, reason) || !TakeAccount(board, named, account, reason)) {
    std::fprintf(stderr, "refused: %s\n", reason.c_str());
    std::_Exit(1);
  }
  const passwd* entry = getpwuid(user);
  std::vector<gid_t> groups(static_cast<std::size_t>(getgroups(0, nullptr)));
  groups.resize(static_cast<std::size_t>(
      std::max(0, getgroups(static_cast<int>(groups.size()), groups.data()))));
  bool rootsGroup = false;
  for (const gid_t group : groups) rootsGroup |= group == 0;
  uid_t real = 0, effective = 0, saved = 0;
  getresuid(&real, &effective, &saved);
  const bool right = entry != nullptr && account.user == user && real == user &&
                     effective == user && saved == user && getgid() == entry->pw_gid &&
                     getegid() == entry->pw_gid && !rootsGroup && setuid(0) != 0 && setgid(0) != 0;
  if (!right) std::fprintf(stderr, "taken wrongly as %u\n", static_cast<unsigned>(getuid()));
  std::_Exit(right ? 0 : 2);
}

TEST(WatchAccountTest, StartedAsRootItBecomesTheBoardsAccountForGood) {
  if (geteuid() != 0 || getpwuid(kNobody) == nullptr) GTEST_SKIP() << "needs root and nobody";
  ScratchDir own, roots;
  ASSERT_EQ(chown(own.path().c_str(), kNobody, kNobody), 0);
  EXPECT_EXIT(TakeAndJudge(own.path(), "", kNobody), ::testing::ExitedWithCode(0), "");
  const char* nobody = getpwuid(kNobody)->pw_name;
  EXPECT_EXIT(TakeAndJudge(roots.path(), nobody, kNobody), ::testing::ExitedWithCode(0), "");
  // Root is never served, neither as the owner nor by name; nor an account that is not there.
  EXPECT_EXIT(TakeAndJudge(roots.path(), "", kNobody), ::testing::ExitedWithCode(1),
              "refused: .* is owned by root; name the account the DOS emulator runs as with --as");
  EXPECT_EXIT(TakeAndJudge(roots.path(), "root", kNobody), ::testing::ExitedWithCode(1),
              "refused: ");
  EXPECT_EXIT(TakeAndJudge(roots.path(), "no-such-account-here", kNobody),
              ::testing::ExitedWithCode(1), "refused: there is no account no-such-account-here");
}

BoardDirectory Opened(const std::string& path) {
  BoardDirectory board;
  std::string reason;
  EXPECT_TRUE(OpenBoard(path, board, reason)) << reason;
  return board;
}

// The directory that was opened is the one served, whatever is put at its path afterwards: its
// names, and its runs' current directory; and that it is no longer at its path is told.
TEST(WatchBoardTest, ItIsTheDirectoryThatWasOpened) {
  ScratchDir dir;
  dir.MakeDirectory("board");
  dir.Write("board/TALLY.CFG", "served");
  const BoardDirectory board = Opened(dir.PathOf("board/."));
  EXPECT_EQ(board.path, std::filesystem::canonical(dir.PathOf("board")).string());
  std::filesystem::rename(dir.PathOf("board"), dir.PathOf("moved"));
  dir.MakeDirectory("board");
  EXPECT_EQ(LookAt(board, "TALLY.CFG").kind, EntryKind::kRegularFile);
  EXPECT_NE(BoardChanged(board).find("is no longer the directory that was served"),
            std::string::npos);
  const ProgramRun run = RunProgram("/bin/sh", {"-c", "cat TALLY.CFG"}, board, "/");
  EXPECT_EQ(run.output, "served");
  std::filesystem::remove_all(dir.PathOf("moved"));
  EXPECT_NE(BoardChanged(board).find("was removed"), std::string::npos) << BoardChanged(board);
}

// Where another account than root and the board's owner could put another directory, or a
// link, on the way to the board, that is noted: a watcher started as root serves no such
// board as its owner.
TEST(WatchBoardTest, APathAnotherAccountCouldChangeIsNoted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give directories to other accounts";
  struct Case {
    const char* name;
    mode_t above;  // the directory that holds the board, or the link to it
    uid_t aboveOwner;
    bool throughLink;
    uid_t linkOwner;
    const char* swappable;  // what the note says, or "" for none
  };
  const Case cases[] = {
      {"in a directory of root's", 0755, 0, false, 0, ""},
      {"in a directory of the board's owner", 0755, kNobody, false, 0, ""},
      {"in a sticky directory that all may write", 01777, 0, false, 0, ""},
      {"in a directory that all may write", 0777, 0, false, 0, "may be written by other accounts"},
      {"in a directory of another account", 0755, 1234, false, 0, "is owned by"},
      {"through a link in a directory of root's", 0755, 0, true, 1234, ""},
      {"through a link in a directory of another account", 0755, 1234, true, 0, "is owned by"},
      {"through the owner's link in a sticky directory", 01777, 0, true, kNobody, ""},
      {"through another's link in a sticky directory", 01777, 0, true, 1234,
       "may be written by other accounts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.MakeDirectory("above");
    dir.MakeDirectory("boards");
    dir.MakeDirectory("boards/board");
    ASSERT_EQ(chown(dir.PathOf("boards/board").c_str(), kNobody, kNobody), 0);
    std::string path = dir.PathOf("above/board");
    if (c.throughLink) {
      std::filesystem::create_directory_symlink(dir.PathOf("boards/board"), path);
      ASSERT_EQ(lchown(path.c_str(), c.linkOwner, 0), 0);
    } else {
      std::filesystem::rename(dir.PathOf("boards/board"), path);
    }
    ASSERT_EQ(chown(dir.PathOf("above").c_str(), c.aboveOwner, 0), 0);
    ASSERT_EQ(chmod(dir.PathOf("above").c_str(), c.above), 0);
    const BoardDirectory board = Opened(path);
    EXPECT_EQ(board.owner, kNobody);
    if (*c.swappable == '\0') {
      EXPECT_EQ(board.swappable, "");
    } else {
      EXPECT_NE(board.swappable.find(dir.PathOf("above") + ", on the way to it, " + c.swappable),
                std::string::npos)
          << board.swappable;
    }
  }
}

TEST(WatchAccountTest, ABoardAnotherAccountCouldSwapIsNotServedAsItsOwner) {
  if (geteuid() != 0 || getpwuid(kNobody) == nullptr) GTEST_SKIP() << "needs root and nobody";
  ScratchDir dir;
  dir.MakeDirectory("open");
  dir.MakeDirectory("open/board");
  ASSERT_EQ(chown(dir.PathOf("open/board").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(dir.PathOf("open").c_str(), 0777), 0);
  EXPECT_EXIT(TakeAndJudge(dir.PathOf("open/board"), "", kNobody), ::testing::ExitedWithCode(1),
              "refused: .*/open/board would be served as its owner, nobody, but .*/open, on the "
              "way to it, may be written by other accounts, so another account could put another "
              "directory there");
  // Named with --as, the account is the one named, whatever stands at the path.
  EXPECT_EXIT(TakeAndJudge(dir.PathOf("open/board"), getpwuid(kNobody)->pw_name, kNobody),
              ::testing::ExitedWithCode(0), "");
}

bool Alive(pid_t pid) { return kill(pid, 0) == 0; }

pid_t PidIn(const ScratchDir& dir, const char* name) {
  std::ifstream file(dir.PathOf(name));
  pid_t pid = 0;
  file >> pid;
  return pid;
}

// A run is over when its own process ends, whatever holds its output: what it left, in its
// session or in one of their own, is ended with it.
TEST(WatchRunTest, ARunEndsWithItsProcessAndLeavesNothing) {
  ScratchDir dir;
  const BoardDirectory board = Opened(dir.path());
  const auto started = std::chrono::steady_clock::now();
  const ProgramRun run = RunProgram(
      "/bin/sh",
      {"-c", "sleep 60 & echo $! >child; setsid sleep 60 & echo $! >daemon; echo said; exit 3"},
      board, "/");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_TRUE(run.started);
  EXPECT_EQ(run.code, 3);
  EXPECT_EQ(run.output, "said\n");
  for (const char* left : {"child", "daemon"}) {
    SCOPED_TRACE(left);
    const pid_t pid = PidIn(dir, left);
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(Alive(pid));
  }
}

// A run that closes its output is waited for all the same, until it ends.
TEST(WatchRunTest, ARunThatClosesItsOutputIsWaitedFor) {
  ScratchDir dir;
  const ProgramRun run = RunProgram(
      "/bin/sh", {"-c", "echo early; exec >/dev/null 2>&1; sleep 1; touch ended; exit 4"},
      Opened(dir.path()), "/");
  EXPECT_EQ(run.code, 4);
  EXPECT_EQ(run.output, "early\n");
  EXPECT_TRUE(dir.Exists("ended"));
}

TEST(WatchAccountTest, OnlyAProgramThatNoOtherAccountCanChangeIsTrusted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to other accounts";
  struct Case {
    const char* name;
    mode_t program;
    uid_t owner;
    mode_t directory;
    bool trusted;
  };
  const Case cases[] = {
      {"root's, in a directory of root's", 0755, 0, 0755, true},
      {"the account's own", 0700, kNobody, 0755, true},
      {"of another account", 0755, 1234, 0755, false},
      {"that its group may write", 0775, 0, 0755, false},
      {"in a directory that all may write", 0755, 0, 0777, false},
      {"in a sticky directory that all may write", 0755, 0, 01777, true},
      {"not executable", 0644, 0, 0755, false},
  };
  const WatchAccount account{kNobody, "nobody", "/"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.MakeDirectory("bin");
    dir.Write("bin/tally", "#!/bin/sh\n");
    const std::string program = dir.PathOf("bin/tally");
    ASSERT_EQ(chown(program.c_str(), c.owner, 0), 0);
    ASSERT_EQ(chmod(program.c_str(), c.program), 0);
    ASSERT_EQ(chmod(dir.PathOf("bin").c_str(), c.directory), 0);
    std::string reason;
    EXPECT_EQ(IsTrustedProgram(program, account, reason), c.trusted) << reason;
    EXPECT_EQ(reason.empty(), c.trusted) << reason;
  }
}

}  // namespace
}  // namespace tally::platform
