// Replacing a file whole: the new text is written beside its target and put in its place in one
// step when committed, so that readers and a process killed half-way see the old file or the
// new one. The screens, the list, a new error log's first entry and the published pages are
// all written this way.
#pragma once

#include <string>
#include <string_view>

#include "files/text_output.h"
#include "platform/run_lock.h"

namespace tally::files {

// Whose permissions the new file takes.
enum class Permissions {
  // The target's owner, group and mode, as far as the process may: the sysop's own. A target
  // that may not be written is not replaced.
  kTargets,
  // The same, and a read-only target is replaced all the same, read-only again: the list,
  // which the runs keep whatever its mode.
  kReadOnlyKept,
  // Readable by all, writable by the owner (0644): a page for a web server, whatever stood there.
  kPublished,
};

struct Replacement {
  Replacement() = default;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement();

  TextOutput text;
  std::string target;
  Permissions permissions = Permissions::kTargets;
  bool inPlace = false;       // written over the target itself: its directory takes no new file
  bool ownTemporary = false;  // the temporary's name (or lack of one) is the platform's
  platform::RunLock lock;     // the board's lock, where the replacement holds it (LockBoard)
};

// Starts a file to take the place of `target` on commit, written under a temporary of the
// platform's own. What stands in the way leads to one outcome for every writer:
// - a directory at `target`, or a missing directory: the error;
// - a read-only target: the error for the target's permissions, replaced for the others;
// - a directory that takes no new file: the target written over in place on commit, where it
//   may be written; else the temporary's error;
// - a full drive: the error, never a file written over in place, which would be cut;
// - a sticky directory, or an immutable target: the commit's rename fails (TryReplacement
//   tells it beforehand).
int CreateReplacement(Replacement& file, std::string_view target,
                      Permissions permissions = Permissions::kTargets);

// The same under the temporary name `temporary`, holding the board's lock (LockBoard, with
// `anchor`) from before the temporary is made until the commit. What stands at that name is
// removed first (never written through); a directory there fails. kHeldByAnotherRun when another
// run holds the lock past the wait, kNoLockToBeHad when there is none.
platform::Error CreateReplacement(Replacement& file, std::string_view target,
                                  std::string_view temporary, std::string_view anchor);

// Starts writing the existing file at `target` over in place, whole, on commit, where its
// identity matters more than a reader's view of it (the file whose lock the runs take: a run
// waiting on the old file's lock would go on beside one that locked a new file). It keeps its
// owner, permissions and attributes, being the same file.
int CreateOverwrite(Replacement& file, std::string_view target);

// Whether the file at `target` may be replaced by a writer that keeps its permissions: 0 where
// nothing stands there, or a link (replaced, never followed), or what is no file, or a file this
// process may write; else the error (a directory, a read-only file, a read-only drive).
int ReplaceableError(std::string_view target);

inline void WriteText(Replacement& file, std::string_view text) { WriteText(file.text, text); }
inline void EndLine(Replacement& file) { EndLine(file.text); }

// Writes what is held to the temporary now, for a file too large to hold whole; not for one
// written over in place (`inPlace`), which is written only on commit.
void WriteHeldSoFar(Replacement& file);

enum class Durability {
  // Renamed over its target: readers and a killed process see the old file or the new one.
  kAtomic,
  // Also written to the disk first, and the rename made durable by a sync of the file and its
  // directory, so that a crash of the machine cannot lose the new file once the commit has
  // returned.
  kDurable,
  // Written to the disk before the rename, which a crash may still undo, and which another
  // program that holds the target may keep from happening (kTargetInUse): for a file whose old
  // text is as good as the new one (a history trimmed), never one that a crash may leave empty.
  kSynced,
};

enum class Placed {
  kInPlace,
  // An atomic replacement only; the target stays as it was, the temporary is gone.
  kTargetInUse,        // another program holds it open (platform::IsInUseByAnother)
  kDirectoryInTheWay,  // a directory stands at the target
};

// Puts a replacement in its target's place in one step, with the permissions it was created
// for, and releases the lock. For a durable replacement every failure is a run-time error; for
// the others, all but a target in use or a directory in the way.
Placed CommitReplacement(Replacement& file, Durability durability);

// Drops a replacement: the target stays as it is, the temporary is gone, the lock released.
void AbandonReplacement(Replacement& file);

}  // namespace tally::files
