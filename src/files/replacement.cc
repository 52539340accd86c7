/*
 * Builds a file's new text apart from its target and puts it there whole on commit. A
 * CreateReplacement or CreateOverwrite call opens the output, WriteText and WriteHeldSoFar fill
 * it, and CommitReplacement or AbandonReplacement ends it. The flags `inPlace` and `ownTemporary`
 * and the lock, set at opening, decide which calls the commit makes. Errors at opening are
 * returned; a failed write or sync at commit ends the process.
 */
#include "files/replacement.h"

#include "files/run_locks.h"
#include "files/run_time_error.h"

namespace tally::files {

namespace {

// Clears both flags, so a caller sets its own flag only after this call. `name` is what error
// lines show; it differs from the target only for a temporary that the caller named.
void Begin(Replacement& file, std::string_view name, platform::FileHandle handle,
           std::string_view target) {
  output::Begin(file.text, name, handle);
  file.target = target;
  file.inPlace = false;
  file.ownTemporary = false;
}

// Releases the lock, then closes the file.
void Close(Replacement& file) {
  platform::ReleaseLock(file.lock);
  output::Close(file.text);
}

// Works on the open handle, so the new file has its permissions before it takes the target's name.
// Only a failure to publish the page's mode is returned. A file written over in place is the same
// file and keeps what it has.
int SetPermissions(Replacement& file) {
  if (file.permissions == Permissions::kPublished) {
    return platform::MakeReadableByAll(file.text.handle);
  }
  if (!file.inPlace) platform::TakeOverAttributes(file.text.handle, file.target);
  return 0;
}

void SyncIfDurable(Replacement& file, bool durable) {
  if (const int error = durable ? platform::SyncFile(file.text.handle) : 0; error != 0) {
    FailOnOsError(error, "sync failed", file.text.name);
  }
}

// Opens the existing target to be written over in place, whole, on commit: 0 or the error.
int BeginInPlace(Replacement& file, std::string_view target) {
  platform::FileHandle handle = platform::kNoHandle;
  if (const int error = platform::OpenForRewriting(target, handle); error != 0) return error;
  Begin(file, target, handle, target);
  file.inPlace = true;
  return 0;
}

// The buffer still holds the whole text, as WriteHeldSoFar writes nothing out for such a file. No
// name changes here, so the directory needs no sync.
Placed CommitInPlace(Replacement& file, bool durable) {
  if (const int error = SetPermissions(file); error != 0) {
    FailOnOsError(error, "write failed", file.text.name);
  }
  if (const int error = platform::RewriteWhole(file.text.handle, file.text.buffer.data(),
                                               file.text.buffer.size());
      error != 0) {
    FailOnOsError(error, "write failed", file.text.name);
  }
  SyncIfDurable(file, durable);
  Close(file);
  return Placed::kInPlace;
}

}  // namespace

// This also runs after Close has released the lock, so ReleaseLock must accept a lock already
// given up.
Replacement::~Replacement() { platform::ReleaseLock(lock); }

int ReplaceableError(std::string_view target) {
  platform::PathFacts facts;
  if (const int error = platform::FactsOf(target, facts); error != 0) return error;
  // A directory counts as well, so that its error comes back; for other kinds the answer is 0.
  const bool file = facts.kind == platform::PathKind::kRegularFile ||
                    facts.kind == platform::PathKind::kDirectory;
  return file ? facts.writeError : 0;
}

int CreateReplacement(Replacement& file, std::string_view target, Permissions permissions) {
  file.permissions = permissions;
  // A published page's mode is the program's to set; a screen's is the sysop's, and the list's
  // the sysop's but no bar to the runs.
  const int replaceable = permissions == Permissions::kTargets ? ReplaceableError(target) : 0;
  if (replaceable != 0) return replaceable;
  platform::FileHandle handle = platform::kNoHandle;
  std::string temporary;
  const int error = platform::CreateTemporary(target, handle, temporary);
  if (error == 0) {
    // Error lines name the target, since the temporary's name is the platform's own affair.
    Begin(file, target, handle, target);
    file.text.temporary = temporary;
    file.ownTemporary = true;
    return 0;
  }
  output::Failed(file.text, target, "cannot create", error);
  // Other errors, a full drive among them, stop here, as writing over the target could then cut it
  // short. When the fallback fails too, the caller gets this first error, not the second.
  if (!platform::IsNoNewFileAllowed(error)) return error;
  // A directory that takes no new file: the file itself is written over, whole, on commit.
  return BeginInPlace(file, target) == 0 ? 0 : error;
}

int CreateOverwrite(Replacement& file, std::string_view target) {
  file.permissions = Permissions::kTargets;
  const int error = BeginInPlace(file, target);
  if (error != 0) output::Failed(file.text, target, "cannot open", error);
  return error;
}

platform::Error CreateReplacement(Replacement& file, std::string_view target,
                                  std::string_view temporary, std::string_view anchor) {
  file.permissions = Permissions::kTargets;
  platform::RunLock lock;
  // The lock comes before the removal, because another run that holds it may be writing under the
  // same temporary name.
  if (platform::Error error = LockBoard(target, anchor, lock)) return error;
  platform::FileHandle handle = platform::kNoHandle;
  platform::Error error =
      platform::SystemError(platform::RemoveIfPresent(temporary), "remove", temporary);
  if (!error)
    error =
        platform::SystemError(platform::CreateExclusive(temporary, handle), "create", temporary);
  // Until `file` takes the lock over at the end, each way out has to release it by hand.
  if (error) {
    platform::ReleaseLock(lock);
    return error;
  }
  Begin(file, temporary, handle, target);
  file.text.temporary = temporary;
  file.lock = lock;
  return {};
}

void WriteHeldSoFar(Replacement& file) {
  output::RequireOpen(file.text);
  if (file.inPlace) return;
  output::WriteHeld(file.text);
  // Emptied so that the next write, here or at the commit, adds only what came later.
  file.text.buffer.clear();
}

Placed CommitReplacement(Replacement& file, Durability durability) {
  output::RequireOpen(file.text);
  const bool durable = durability == Durability::kDurable;
  if (file.inPlace) return CommitInPlace(file, durable);
  // Before the sync, so that the permissions are as durable as the bytes.
  if (const int error = SetPermissions(file); error != 0) {
    FailOnOsError(error, "write failed", file.text.name);
  }
  output::WriteHeld(file.text);
  // kSynced shares this sync with kDurable, but `durable` stays false for it: it gets no directory
  // sync, and a target in use is reported instead of ending the process.
  SyncIfDurable(file, durable || durability == Durability::kSynced);
  const platform::Error placed =
      file.ownTemporary
          ? platform::PutInPlace(file.text.handle, file.text.temporary, file.target, true)
          : platform::SystemError(platform::RenameFile(file.text.temporary, file.target), "rename",
                                  file.target);
  // A replacement only ever fails as the system says.
  const int renamed = placed.code;
  // With kAtomic, a target held open by another program gives kTargetInUse and the run goes on;
  // with kDurable the same error ends the process just below.
  if (renamed != 0 && !durable &&
      (platform::IsInUseByAnother(renamed) || platform::IsDirectoryInTheWay(renamed))) {
    Close(file);  // the temporary has no name left
    return platform::IsInUseByAnother(renamed) ? Placed::kTargetInUse : Placed::kDirectoryInTheWay;
  }
  if (renamed != 0) FailOnOsError(renamed, "rename failed", file.target);
  // The name has passed to the target, so a failing sync below leaves no temporary to remove.
  file.text.temporary.clear();
  if (const int error =
          durable ? platform::SyncDirectory(file.lock.whole, file.target, file.text.handle) : 0;
      error != 0) {
    FailOnOsError(error, "sync failed", file.target);
  }
  if (file.ownTemporary) output::NoteReplacedTarget(file.target);
  Close(file);  // releases the lock: the rename is durable by now
  return Placed::kInPlace;
}

void AbandonReplacement(Replacement& file) {
  output::RequireOpen(file.text);
  // A target to be written over in place has had nothing written yet, so closing it is enough.
  if (!file.inPlace && !file.text.temporary.empty()) {
    platform::RemoveIfPresent(file.text.temporary);
    file.text.temporary.clear();
  }
  Close(file);
}

}  // namespace tally::files
