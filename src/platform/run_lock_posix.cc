#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix_files.h"
#include "platform/run_lock.h"

namespace tally::platform {

namespace {

int OpenRegular(const std::string& path, int flags) {
  const int fd = posix::OpenRetrying(path.c_str(), flags | O_NONBLOCK);
  struct stat info {};
  if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    close(fd);
    return -1;
  }
  return fd;
}

LockTry TryFlock(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return LockTry::kTaken;
  return errno == EWOULDBLOCK || errno == EINTR ? LockTry::kHeld : LockTry::kNoLock;
}

// The open file description's own lock: it belongs to the handle, not to the process, so that
// closing another handle of the same file (the config's reader's) does not let it go.
LockTry TryByteLock(int fd) {
  struct flock range = posix::ByteRange(F_WRLCK, kLockedByte);
  if (fcntl(fd, F_OFD_SETLK, &range) == 0) return LockTry::kTaken;
  if (errno == EAGAIN || errno == EACCES || errno == EINTR) return LockTry::kHeld;
  return LockTry::kNoLock;
}

void Close(FileHandle& handle) {
  if (handle != kNoHandle) close(static_cast<int>(handle));
  handle = kNoHandle;
}

// What the lock reaches once the parts that are still lockable are held.
LockReach ReachOf(const RunLock& lock) {
  if (lock.recordLockable) return lock.recordWhole ? LockReach::kWholeFile : LockReach::kFileServer;
  return lock.wholeLockable ? LockReach::kThisMachine : LockReach::kNone;
}

}  // namespace

void OpenBoardLock(std::string_view path, std::string_view anchor, RunLock& lock) {
  lock = RunLock{};
  lock.ownsHandles = true;
  // The handle stays even where the directory cannot be locked: it syncs the directory.
  if (const int fd = posix::OpenRetrying(posix::DirectoryPart(posix::NativePath(path)).c_str(),
                                         O_RDONLY | O_DIRECTORY | O_NONBLOCK);
      fd >= 0) {
    lock.whole = fd;
    lock.wholeLockable = true;
  }
  // Opened for writing where it may be, though nothing is written: a byte is locked only so.
  const std::string anchorPath(anchor);
  int fd = OpenRegular(anchorPath, O_RDWR);
  lock.recordWhole = fd < 0;
  if (fd < 0) fd = OpenRegular(anchorPath, O_RDONLY);
  if (fd >= 0) {
    lock.record = fd;
    lock.recordLockable = true;
  }
  lock.reach = ReachOf(lock);
}

void LockOfOpenFile(FileHandle handle, RunLock& lock) {
  lock = RunLock{};
  lock.whole = lock.record = handle;
  lock.wholeLockable = lock.recordLockable = true;
  lock.recordWhole = (fcntl(static_cast<int>(handle), F_GETFL) & O_ACCMODE) == O_RDONLY;
  lock.reach = ReachOf(lock);
}

LockTry TryLock(RunLock& lock) {
  if (lock.wholeLockable && !lock.wholeHeld) {
    const LockTry tried = TryFlock(static_cast<int>(lock.whole));
    if (tried == LockTry::kHeld) return tried;
    lock.wholeHeld = tried == LockTry::kTaken;
    lock.wholeLockable = lock.wholeHeld;
  }
  if (lock.recordLockable && !lock.recordHeld) {
    const int fd = static_cast<int>(lock.record);
    LockTry tried = lock.recordWhole ? TryFlock(fd) : TryByteLock(fd);
    // A file system or server that locks no byte: the whole file, unless that is held already.
    if (tried == LockTry::kNoLock && !lock.recordWhole && lock.record != lock.whole) {
      lock.recordWhole = true;
      tried = TryFlock(fd);
    }
    if (tried == LockTry::kHeld) return tried;
    lock.recordHeld = tried == LockTry::kTaken;
    lock.recordLockable = lock.recordHeld;
  }
  lock.reach = ReachOf(lock);
  return lock.reach == LockReach::kNone ? LockTry::kNoLock : LockTry::kTaken;
}

void ReleaseLock(RunLock& lock) {
  if (lock.ownsHandles) {
    // The closes release both kinds of lock, whatever they report.
    Close(lock.whole);
    Close(lock.record);
  } else {
    const int fd = static_cast<int>(lock.record);
    if (lock.recordHeld && !lock.recordWhole) {
      struct flock range = posix::ByteRange(F_UNLCK, kLockedByte);
      fcntl(fd, F_OFD_SETLK, &range);
    }
    if (lock.wholeHeld || lock.recordHeld) flock(fd, LOCK_UN);
  }
  lock = RunLock{};
}

}  // namespace tally::platform
