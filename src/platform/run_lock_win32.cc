#include "platform/run_lock.h"
#include "platform/win32.h"

namespace tally::platform {

namespace {

HANDLE Native(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

HANDLE OpenAnchor(const std::wstring& path, DWORD access) {
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  return CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

}  // namespace

void OpenBoardLock(std::string_view, std::string_view anchor, RunLock& lock) {
  lock = RunLock{};
  lock.ownsHandles = true;
  // Shared with everyone, so that the sysop's editor and the runs' own reads of the file are
  // never kept out. Opened for writing too where it may be (nothing is written): a server that
  // carries the lock to other machines may make it exclusive only then (wine does), so a
  // read-only anchor locks only among the runs that one server sees.
  const std::wstring path = win32::WidePath(anchor);
  HANDLE file = OpenAnchor(path, GENERIC_READ | GENERIC_WRITE);
  const bool writable = file != INVALID_HANDLE_VALUE;
  if (!writable && GetLastError() == ERROR_ACCESS_DENIED) file = OpenAnchor(path, GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE) return;
  lock.record = reinterpret_cast<FileHandle>(file);
  lock.recordLockable = true;
  lock.reach = writable ? LockReach::kFileServer : LockReach::kThisMachine;
}

void LockOfOpenFile(FileHandle handle, RunLock& lock) {
  lock = RunLock{};
  lock.record = handle;
  lock.recordLockable = true;
  lock.reach = LockReach::kFileServer;
}

LockTry TryLock(RunLock& lock) {
  if (!lock.recordLockable) return LockTry::kNoLock;
  if (lock.recordHeld) return LockTry::kTaken;
  OVERLAPPED at{};
  at.Offset = kLockedByte;
  if (LockFileEx(Native(lock.record), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &at)) {
    lock.recordHeld = true;
    return LockTry::kTaken;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return LockTry::kHeld;
  lock.recordLockable = false;
  lock.reach = LockReach::kNone;
  return LockTry::kNoLock;
}

void ReleaseLock(RunLock& lock) {
  if (lock.ownsHandles && lock.record != kNoHandle) {
    CloseHandle(Native(lock.record));  // which releases the byte
  } else if (lock.recordHeld) {
    OVERLAPPED at{};
    at.Offset = kLockedByte;
    UnlockFileEx(Native(lock.record), 0, 1, 0, &at);
  }
  lock = RunLock{};
}

}  // namespace tally::platform
