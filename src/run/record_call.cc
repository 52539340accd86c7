/*
 * Numbers this run's call from the end of the history, appends it there and only then commits the
 * list, under one lock throughout. A listed call gets that lock from the list's replacement, an
 * excluded one from LockList, and the same flag decides at the end which of the two is finished.
 * The input globals must have been filled by the earlier stages.
 */
#include "run/record_call.h"

#include "display/number_screen.h"
#include "files/board_files.h"
#include "files/fatal_error.h"
#include "files/run_locks.h"
#include "files/run_time_error.h"
#include "input/callers_log.h"
#include "input/config.h"
#include "input/door_info.h"
#include "input/options.h"
#include "list/call_history.h"
#include "list/caller_list.h"
#include "list/recorded_call.h"

namespace tally::run {

namespace {

// The list's lock alone, for a call that a rule keeps off the list.
void LockList(platform::RunLock& lock) {
  const platform::Error locked = files::LockBoard(files::kListName, files::kLockAnchor, lock);
  // A lock held by another run has its own message; any other failure is left to the check below.
  if (locked.kind == platform::ErrorKind::kHeldByAnotherRun) {
    files::FatalError(files::kCallerListHeld);
  }
  if (locked) files::FatalError(files::kCannotLockCallerList);
}

}  // namespace

void RecordCallWithHistory() {
  const bool listed = !input::ExcludeCaller;
  files::Replacement next;  // the new list, which holds the lock until it is in place
  platform::RunLock lock;
  if (listed) {
    list::BeginListUpdate(next);
  } else {
    LockList(lock);
  }
  const input::NewCallerRecord& run = input::NewCaller;
  list::HistoryEnd end;
  if (const int error =
          list::ReadHistoryEnd(files::kHistoryName, run.year, run.month, run.day, end);
      error != 0) {
    files::FailOnOsError(error, "cannot open", files::kHistoryName);
  }
  // An empty history starts at 1; after a last call numbered 41, this one is 42.
  const list::HistoryCall call =
      list::CallOfRun(input::DoorInfo, run, end.any ? end.last.number + 1 : 1, input::LeftOffBy);
  list::AppendToHistory(files::kHistoryName, call, end);
  // TrimHistory is to be given the end as it stands after the append, with this call as the last.
  end.any = true;
  end.last = call;
  list::TrimHistory(files::kHistoryName, input::Options.historyLength, end);
  if (!input::Options.numberScreens.empty()) {
    // The screens look ahead: after call 42 they are given 43 and 42.
    display::WriteNumberScreens(input::Config, input::Options.numberScreens,
                                {call.number + 1, call.number, end.sameDay + 1});
  }
  if (listed) {
    list::CommitListUpdate(next);
  } else {
    platform::ReleaseLock(lock);
  }
}

}  // namespace tally::run
