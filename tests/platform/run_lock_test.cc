// The locks by which runs wait for each other, as each system keeps them: a second lock of the
// same board or log, through a handle of its own and by another name, is held until the first
// is let go.
#include "platform/run_lock.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_system.h"
#include "support/scratch_dir.h"

namespace tally::platform {
namespace {

using tally::testing::ScratchDir;

TEST(BoardLockTest, ASecondLockOfTheBoardIsHeldUntilTheFirstIsLetGo) {
  ScratchDir board;
  board.Write("TALLY.CFG", "config\r\n");
  board.MakeDirectory("NODE1");
  RunLock first, second;
  OpenBoardLock(board.path(), board.PathOf("TALLY.CFG"), first);
  ASSERT_EQ(TryLock(first), LockTry::kTaken);
  EXPECT_EQ(first.reach, LockReach::kFileServer);
  EXPECT_EQ(TryLock(first), LockTry::kTaken) << "a lock held is held again";
  // The same board by another name, as another node's directory reaches it.
  const std::string otherName = board.PathOf("NODE1") + "/../TALLY.CFG";
  OpenBoardLock(board.PathOf("NODE1") + "/..", otherName, second);
  EXPECT_EQ(TryLock(second), LockTry::kHeld);
  ReleaseLock(first);
  EXPECT_EQ(TryLock(second), LockTry::kTaken);
  ReleaseLock(second);
}

TEST(BoardLockTest, AnOpenLogsLockIsHeldAgainstAnotherHandle) {
  ScratchDir board;
  board.Write("TALLY.ERR", "entry\r\n");
  FileHandle one = kNoHandle, two = kNoHandle;
  ASSERT_EQ(OpenForAppending(board.PathOf("TALLY.ERR"), one), 0);
  ASSERT_EQ(OpenForAppending(board.PathOf("TALLY.ERR"), two), 0);
  RunLock first, second;
  LockOfOpenFile(one, first);
  LockOfOpenFile(two, second);
  ASSERT_EQ(TryLock(first), LockTry::kTaken);
  EXPECT_EQ(TryLock(second), LockTry::kHeld);
  // Let go without closing: the handle stays the log's, and another may lock it now.
  ReleaseLock(first);
  EXPECT_EQ(TryLock(second), LockTry::kTaken);
  ReleaseLock(second);
  CloseFileHandle(one);
  CloseFileHandle(two);
}

}  // namespace
}  // namespace tally::platform
