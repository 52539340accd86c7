// What the POSIX watcher's files share of a stop request: when it came, and the descriptor its
// signal makes readable, so that a wait returns at once.
#pragma once

namespace tally::platform::posix {

// The monotonic moment of the first stop signal (MonotonicMs), or -1 before one came.
long long StopAskedAtMs();

// Readable once a stop signal has come; -1 where there is none.
int StopWakeFd();

}  // namespace tally::platform::posix
