// TALLY.DAT, the last ten callers, newest first, in the current directory.
#pragma once

#include <array>
#include <string>

#include "files/replacement.h"

namespace tally::list {

constexpr int kListLength = 10;

using ListLines = std::array<std::string, kListLength>;

// The list's ten lines as read (missing ones empty): 0, or the open's error number. A list that
// another run is putting in place this moment is waited for.
int ReadListFile(ListLines& lines);

// The list's ten lines as read (missing ones empty); fatal error 7 when it cannot be opened.
ListLines ReadCallerList();

// Puts the current caller at the head of TALLY.DAT, keeping nine older lines. The new list is
// written completely to a fresh LASTCALL.TMP (what an earlier run left there is removed first)
// and then renamed over TALLY.DAT, so TALLY.DAT is always the whole old list or the whole new
// one; the update is serialised between processes. Fatal error 8 when LASTCALL.TMP cannot be
// created, 7 when TALLY.DAT cannot be opened, 9 when another run holds the list too long.
void UpdateCallerList();

// The same in two steps, for a run that records the call in the history between them, under
// the list's lock: the new list written beside TALLY.DAT, with the lock taken, and then put in
// its place, made durable, and the lock let go.
void BeginListUpdate(files::Replacement& next);
void CommitListUpdate(files::Replacement& next);

}  // namespace tally::list
