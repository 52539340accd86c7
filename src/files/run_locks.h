// How runs wait for each other's locks: the list's lock, which a queue of runs passes on, and
// an error log's.
#pragma once

#include <string_view>

#include "platform/error.h"
#include "platform/run_lock.h"

namespace tally::files {

// Waits for the lock of the board whose directory holds `path` (platform::OpenBoardLock, with
// `anchor`). Each run holds it for milliseconds, or for as long as a slow disk takes to sync; a
// queue of them moves as long as new files keep arriving at `path`. A holder after which none
// arrives for ten seconds is stuck, and waiting for it for ever would hang the board:
// kHeldByAnotherRun then. The lock is as strong as the board's files allow (`lock.reach`);
// where none can be had at all, kNoLockToBeHad, as going on unlocked would lose callers.
platform::Error LockBoard(std::string_view path, std::string_view anchor, platform::RunLock& lock);

// Waits three seconds at the most for the lock of an open log, whose close releases it; false
// when it could not be had, and the caller goes on without it.
bool LockLog(platform::FileHandle handle);

}  // namespace tally::files
