// The locks by which runs wait for each other, each tried once: how long to wait is the
// caller's. A lock stands on one byte of a file, past the end of any file of the program's, so
// that it keeps out no reader or writer of the file; the byte is the same on every system, so
// that a file server that carries locks between machines serialises every node of a board.
// POSIX also takes the lock that older runs take, before that byte: a board whose program is
// replaced while runs of the old one are still live stays locked.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/file_system.h"

namespace tally::platform {

// The byte of the runs' locks: below 2^31, the offsets that every file system and file server
// that carries locks to other machines can represent (SMB and FAT32 take none above).
constexpr std::uint32_t kLockedByte = 0x7FFFFFFE;

// The byte of TALLY.CFG that a watcher holds while it serves the board; another than the runs'.
constexpr std::uint32_t kWatcherByte = 0x7FFFFFF0;

// How far the lock that could be had reaches.
enum class LockReach {
  kNone,         // no lock at all
  kThisMachine,  // runs on this machine only: a lock its kernel keeps and no file server sees
  // The file is locked whole, as a byte of it cannot be (it may not be written, or the system
  // locks no byte of it): local disks and some file servers carry that between machines.
  kWholeFile,
  kFileServer,  // a byte-range lock, which file servers carry between machines
};

enum class LockTry {
  kTaken,   // all that can be had is held now
  kHeld,    // another process holds a part of it
  kNoLock,  // nothing can be locked
};

struct RunLock {
  FileHandle whole = kNoHandle;   // POSIX: what older runs lock whole (the directory, the log)
  FileHandle record = kNoHandle;  // the file of which the byte is locked
  bool wholeLockable = false;
  bool recordLockable = false;
  bool recordWhole = false;  // the record's file is locked whole instead of a byte of it
  bool wholeHeld = false;
  bool recordHeld = false;
  bool ownsHandles = false;  // opened for the lock, and closed with it
  LockReach reach = LockReach::kNone;
};

// The lock of the board whose directory holds `path`: a byte of `anchor`, a file in that
// directory that every run opens and none replaces, so that runs that reach the directory by
// any name (a link, a mapped drive, a UNC path, other letter case), in any session, and on
// other machines through the file server, wait for each other. Opens what it needs; a part
// that cannot be opened leaves the lock weaker (`reach`).
void OpenBoardLock(std::string_view path, std::string_view anchor, RunLock& lock);

// The lock of an open log, through its own handle, which stays the caller's to close.
void LockOfOpenFile(FileHandle handle, RunLock& lock);

// Tries once to take each part not yet held, in order; a part that proves unlockable is given
// up, and `reach` says what is left.
LockTry TryLock(RunLock& lock);

// Lets the lock go, and closes what OpenBoardLock opened.
void ReleaseLock(RunLock& lock);

}  // namespace tally::platform
