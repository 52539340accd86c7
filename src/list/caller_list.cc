#include "list/caller_list.h"

#include "files/board_files.h"
#include "files/fatal_error.h"
#include "files/replacement.h"
#include "files/run_locks.h"
#include "files/text_input.h"
#include "input/callers_log.h"
#include "input/door_info.h"
#include "input/options.h"
#include "list/caller_record.h"
#include "list/roll_up.h"

namespace tally::list {

namespace {

using files::kListName;
using files::kLockAnchor;

void OpenList(files::TextInput& list) {
  if (files::OpenText(list, kListName) != 0) files::FatalError(files::kCannotOpenCallerList);
}

}  // namespace

int ReadListFile(ListLines& lines) {
  files::TextInput list;
  // Another run may be putting its list in place this moment; the update below holds the lock
  // that such a run holds, so no other run can be.
  if (const int error = files::OpenReplacedText(list, kListName, kLockAnchor); error != 0) {
    return error;
  }
  for (std::string& line : lines) line = files::ReadLine(list);
  files::CloseText(list);
  return 0;
}

ListLines ReadCallerList() {
  ListLines lines;
  if (ReadListFile(lines) != 0) files::FatalError(files::kCannotOpenCallerList);
  return lines;
}

void BeginListUpdate(files::Replacement& next) {
  const platform::Error created =
      files::CreateReplacement(next, kListName, files::kListTemporaryName, kLockAnchor);
  if (created.kind == platform::ErrorKind::kHeldByAnotherRun) {
    files::FatalError(files::kCallerListHeld);
  }
  if (created.kind == platform::ErrorKind::kNoLockToBeHad) {
    files::FatalError(files::kCannotLockCallerList);
  }
  if (created) files::FatalError(files::kCannotCreateListTemporary);
  files::WriteText(next, FormatCallerLine(input::DoorInfo, input::NewCaller));
  files::EndLine(next);

  files::TextInput list;
  OpenList(list);
  // Where repeats roll up, the caller's own entry may be any of the ten: all are read first. A
  // repeat takes its entry's place and drops no other line; the others keep their order.
  // Without a roll-up no entry is taken, and the first nine follow the new line.
  ListLines old;
  for (std::string& line : old) line = files::ReadLine(list);
  const int rolled =
      RolledUpEntry(old, input::DoorInfo, input::NewCaller, input::Options.rollUpMinutes);
  int written = 1;
  for (int place = 0; place < kListLength && written < kListLength; ++place) {
    if (place == rolled) continue;
    files::WriteText(next, old[static_cast<std::size_t>(place)]);
    files::EndLine(next);
    ++written;
  }
  files::CloseText(list);
}

void CommitListUpdate(files::Replacement& next) {
  files::CommitReplacement(next, files::Durability::kDurable);
}

void UpdateCallerList() {
  files::Replacement next;
  BeginListUpdate(next);
  CommitListUpdate(next);
}

}  // namespace tally::list
