// The locks a run waits for: each lock that a run of this program, of an older one, or of the
// Windows program on another machine holds keeps it from the list until it is let go; and where
// the drive has fewer locks, the run takes what there is, or stops rather than go on unlocked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/board.h"
#include "support/run_tally.h"
#include "support/scratch_dir.h"

namespace tally::testing {
namespace {

constexpr off_t kRunsByte = 0x7FFFFFFE;
constexpr off_t kWatchersByte = 0x7FFFFFF0;
constexpr auto kHeldFor = std::chrono::milliseconds(1000);  // the runs must take 0.6 s at least

bool LockByte(int fd, int command, off_t byte) {
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = byte;
  range.l_len = 1;
  return fcntl(fd, command, &range) == 0;
}

// Opens what the holder locks, and locks it; -1 where it could not.
using Hold = int (*)(const ScratchDir& board);

int OlderRunsLockOfTheDirectory(const ScratchDir& board) {
  const int fd = open(board.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return flock(fd, LOCK_EX) == 0 ? fd : -1;
}

int AnotherMachinesLockOfTheByte(const ScratchDir& board) {
  const int fd = open(board.PathOf("TALLY.CFG").c_str(), O_RDWR | O_CLOEXEC);
  return LockByte(fd, F_OFD_SETLK, kRunsByte) ? fd : -1;
}

// wine gives a Windows program's lock to the file server as a lock of the process.
int WindowsProgramsLockOfTheByte(const ScratchDir& board) {
  const int fd = open(board.PathOf("TALLY.CFG").c_str(), O_RDWR | O_CLOEXEC);
  return LockByte(fd, F_SETLK, kRunsByte) ? fd : -1;
}

int LockOfTheWholeConfig(const ScratchDir& board) {
  const int fd = open(board.PathOf("TALLY.CFG").c_str(), O_RDONLY | O_CLOEXEC);
  return flock(fd, LOCK_EX) == 0 ? fd : -1;
}

// A run started while `held` holds a lock, which is let go (closed) after kHeldFor.
RunResult RunWhileHeld(const ScratchDir& board, int held,
                       const std::vector<std::string>& wrapper = {}) {
  std::thread release([held] {
    std::this_thread::sleep_for(kHeldFor);
    close(held);
  });
  const RunResult run = RunTally(board.path(), {"TALLY.CFG"}, DefaultMoment(), wrapper);
  release.join();
  return run;
}

// Holds the lock, lets it go after kHeldFor, and checks that the run waited for it and then
// completed.
void ExpectWaitedFor(const ScratchDir& board, Hold hold, const std::vector<std::string>& wrapper) {
  const std::string before = board.Read("TALLY.DAT");
  const int held = hold(board);
  ASSERT_GE(held, 0);
  const RunResult run = RunWhileHeld(board, held, wrapper);
  EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_EQ(run.errorOutput, "");
  EXPECT_GE(run.seconds, 0.6);
  EXPECT_NE(board.Read("TALLY.DAT"), before);
  EXPECT_FALSE(board.Exists("TALLY.ERR"));
}

TEST(RunLockTest, EachLockOfTheBoardKeepsARunWaiting) {
  const struct {
    const char* name;
    Hold hold;
  } holders[] = {
      {"an older run's lock of the directory", OlderRunsLockOfTheDirectory},
      {"a run's lock of TALLY.CFG's byte, from another machine", AnotherMachinesLockOfTheByte},
      {"the Windows program's lock of that byte, under wine", WindowsProgramsLockOfTheByte},
  };
  for (const auto& holder : holders) {
    SCOPED_TRACE(holder.name);
    ScratchDir board;
    CopyExampleBoard(board);
    ExpectWaitedFor(board, holder.hold, {});
  }
}

// tally --history, --json and --html read what is there and wait for no lock: while a run holds
// the board, they answer at once.
TEST(RunLockTest, TheHistoryAndTheExportsWaitForNoLock) {
  ScratchDir board;
  CopyExampleBoard(board);
  board.Write("TALLY.OPT", "HISTORY = ON\r\n");
  ASSERT_EQ(RunTally(board.path(), {"TALLY.CFG"}).exitCode, 0);
  for (const Hold hold : {OlderRunsLockOfTheDirectory, AnotherMachinesLockOfTheByte}) {
    const int held = hold(board);
    ASSERT_GE(held, 0);
    for (const char* asked : {"--history", "--json", "--html"}) {
      SCOPED_TRACE(asked);
      const RunResult run = RunTally(board.path(), {asked});
      EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
      // One that waited would wait the ten seconds a stuck holder is given.
      EXPECT_LT(run.seconds, 5);
      EXPECT_NE(run.standardOutput.find("DANA WHITFIELD"), std::string::npos);
    }
    close(held);
  }
}

// A TALLY.CFG that the run's user may not write gives no byte to lock: the whole file is.
TEST(RunLockTest, AConfigThatMayNotBeWrittenIsLockedWhole) {
  const std::vector<std::string> normalUser = AsNormalUser();
  if (normalUser.empty()) GTEST_SKIP() << kNoNormalUser;
  ScratchDir board;
  CopyExampleBoard(board);
  GiveToNormalUser(board.path());
  ASSERT_EQ(chown(board.PathOf("TALLY.CFG").c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(board.PathOf("TALLY.CFG").c_str(), 0644), 0);
  ExpectWaitedFor(board, LockOfTheWholeConfig, normalUser);

  const RunResult check = RunTally(board.path(), {"--check"}, DefaultMoment(), normalUser);
  EXPECT_NE(Squeezed(check.standardOutput)
                .find("TALLY.CFG may not be written by the user that runs tally, so runs lock the "
                      "whole file"),
            std::string::npos)
      << check.standardOutput;
}

// A watcher holds a byte of TALLY.CFG for as long as it serves the board: not the runs' byte.
TEST(RunLockTest, TheWatchersLockKeepsNoRunWaiting) {
  ScratchDir board;
  CopyExampleBoard(board);
  const int watcher = open(board.PathOf("TALLY.CFG").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_TRUE(LockByte(watcher, F_OFD_SETLK, kWatchersByte));
  const RunResult run = RunTally(board.path(), {"TALLY.CFG"});
  close(watcher);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_LT(run.seconds, 5.0);
  EXPECT_FALSE(board.Exists("TALLY.ERR"));
}

// A fatal error's entry waits for another run's entry, wherever that run is.
TEST(RunLockTest, TheErrorLogsLockKeepsAnEntryWaiting) {
  ScratchDir board;
  CopyExampleBoard(board);
  board.Write("TALLY.ERR", "** Marigold Last Ten Callers Error Log **\r\n");
  std::filesystem::remove(board.PathOf("host/CALLERS.TMP"));
  const int held = open(board.PathOf("TALLY.ERR").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_TRUE(LockByte(held, F_OFD_SETLK, kRunsByte));
  const RunResult run = RunWhileHeld(board, held);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_GE(run.seconds, 0.6);
  EXPECT_NE(board.Read("TALLY.ERR").find("Unable To Locate CALLERS.TMP File."), std::string::npos);
}

// On a drive whose lock service does not answer, the run takes the lock there is; where there
// is none at all, it stops and says so, as runs on two machines would lose callers unlocked.
TEST(RunLockTest, ADriveWithFewerLocks) {
  const struct {
    std::vector<std::string> settings;
    bool completes;
  } drives[] = {
      {{"FAKE_DRIVE_NO_BYTE_LOCKS=1"}, true},
      {{"FAKE_DRIVE_NO_LOCKS=1"}, false},
      // Named temporaries, as on a network drive, that cannot be locked either: each goes
      // unlocked rather than left behind.
      {{"FAKE_DRIVE_NO_LOCKS=1", "FAKE_DRIVE_NO_LINKS=1"}, false},
  };
  for (const auto& drive : drives) {
    SCOPED_TRACE(drive.settings.back());
    ScratchDir board;
    CopyExampleBoard(board);
    const std::string before = board.Read("TALLY.DAT");
    const RunResult run =
        RunTally(board.path(), {"TALLY.CFG"}, DefaultMoment(), {}, drive.settings);
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(board.Read("TALLY.DAT") != before, drive.completes);
    EXPECT_FALSE(board.Exists("LASTCALL.TMP"));
    EXPECT_TRUE(board.Exists("display/LASTTEN.CLR") && board.Exists("display/LASTTEN.BBS"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(board.path())) {
      const std::string name = entry.path().filename().string();  // a temporary: NAME.<hex>.TMP
      EXPECT_FALSE(name.ends_with(".TMP") && name != "CALLERS.TMP") << entry.path();
    }
    if (drive.completes) {
      EXPECT_EQ(run.errorOutput, "");
    } else {
      EXPECT_NE(run.errorOutput.find("tally: Not Able To Lock TALLY.DAT File!"), std::string::npos)
          << run.errorOutput;
      EXPECT_NE(board.Read("TALLY.ERR").find("Specific Error ====> Unable To Lock TALLY.DAT File."),
                std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tally::testing
