/*
 * Waits for locks held by other runs by trying again every 10 milliseconds. LockBoard gives up
 * once the file at its path has stayed the same too long, LockLog after a fixed time. Both measure
 * on the steady clock, so setting the system's time does not change the wait.
 */
#include "files/run_locks.h"

#include <chrono>
#include <thread>

namespace tally::files {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPause = std::chrono::milliseconds(10);
constexpr auto kStuck = std::chrono::seconds(10);
constexpr int kTriesPerLook = 10;  // the path is looked at every tenth try
constexpr auto kLogPatience = std::chrono::seconds(3);

}  // namespace

platform::Error LockBoard(std::string_view path, std::string_view anchor, platform::RunLock& lock) {
  platform::OpenBoardLock(path, anchor, lock);
  platform::FileIdentity seen = platform::IdentityOf(path);
  Clock::time_point lastMove = Clock::now();
  for (int tries = 1;; ++tries) {
    switch (platform::TryLock(lock)) {
      case platform::LockTry::kTaken: return {};
      case platform::LockTry::kNoLock:
        platform::ReleaseLock(lock);
        return platform::OwnError(platform::ErrorKind::kNoLockToBeHad, "lock", path);
      case platform::LockTry::kHeld: break;
    }
    std::this_thread::sleep_for(kPause);
    // Ten tries with their pauses make a look at the path about every 100 milliseconds.
    if (tries % kTriesPerLook != 0) continue;
    const platform::FileIdentity now = platform::IdentityOf(path);
    // A new identity means another run has just replaced the file, so the ten seconds start
    // afresh; a moving queue may therefore be waited for without limit.
    if (now != seen) {
      seen = now;
      lastMove = Clock::now();
    } else if (Clock::now() - lastMove > kStuck) {
      platform::ReleaseLock(lock);
      return platform::OwnError(platform::ErrorKind::kHeldByAnotherRun, "lock", path);
    }
  }
}

bool LockLog(platform::FileHandle handle) {
  platform::RunLock lock;
  platform::LockOfOpenFile(handle, lock);
  const Clock::time_point start = Clock::now();
  for (;;) {
    switch (platform::TryLock(lock)) {
      case platform::LockTry::kTaken: return true;
      case platform::LockTry::kNoLock: return false;
      case platform::LockTry::kHeld: break;
    }
    if (Clock::now() - start > kLogPatience) return false;
    std::this_thread::sleep_for(kPause);
  }
}

}  // namespace tally::files
