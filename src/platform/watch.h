// What tally-watch asks of the system: the board's directory, opened once and served through
// that from then on; the account it serves as, taken for the whole process before it looks at
// the board; the paths it is given, resolved once; the directory's entries and changes, never
// reached through a link; a claim by rename; a lock that one watcher per directory holds; runs
// of the program without a terminal, with a small fixed environment, and nothing of them left
// after them; stop signals that finish the run in progress; and a report that never blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace tally::platform {

// The program's arguments, its name left out, in the program's own encoding (on Windows read
// from the wide command line, as typed).
std::vector<std::string> WatcherArguments(int argc, char** argv);

// The absolute path with every link resolved, or "" when there is nothing there.
std::string ResolvedPath(std::string_view path);

bool IsDirectory(const std::string& path);

// The directory that holds the running program, resolved.
std::string OwnDirectory();

// The program `name` (no directory part) as the PATH finds it, resolved; "" when it does not.
std::string FoundOnPath(std::string_view name);

// The name of an executable as the system writes it: "tally" or "tally.exe".
std::string ExecutableName(std::string_view base);

// The board's directory, opened once and reached through this alone from then on (POSIX): a
// link or another directory put at its path later changes nothing of what is served.
struct BoardDirectory {
  std::intptr_t handle = -1;  // POSIX: a descriptor of the directory; Windows: none
  std::string path;           // absolute, as it was reached: for the report (and Windows's calls)
  std::uint32_t owner = 0;    // its owner when it was opened (POSIX)
  std::uint64_t device = 0;   // and its identity then
  std::uint64_t inode = 0;
  // Where another account than root and the owner could have put another directory, or a link,
  // on the way to it: why, for a message; "" where none could.
  std::string swappable;
};

// Opens the directory at the path, with the power the process has now, walking it a name at a
// time from the root and never through a link without noting who could change it. False, with
// the reason, where no directory can be opened there.
bool OpenBoard(const std::string& path, BoardDirectory& board, std::string& reason);

// Why the directory is no longer the one served ("" while it is): removed, owned by another
// account now, or another directory at its path.
std::string BoardChanged(const BoardDirectory& board);

// The account the watcher serves as, and its runs run as.
struct WatchAccount {
  std::uint32_t user = 0;
  std::string name;  // for the report: "bbs", or a number
  std::string home;  // the runs' HOME
};

// Started as root, the process becomes the account for good: the one named, or else the
// board's owner as the system's account database names that user id, with the account's own
// groups; root, and an account with root's group among its groups, is never served, nor a
// board whose path another account could change (without `named`). Otherwise it stays the
// account it is, which `named` may only repeat. False, with the reason, where no such account
// can be taken.
bool TakeAccount(const BoardDirectory& board, const std::string& named, WatchAccount& account,
                 std::string& reason);

// Whether the resolved path is a program that only root and the account can change: an
// executable regular file owned by one of them, and no directory above it that another may
// write (a directory with the sticky bit counts as safe for entries of theirs). False, with
// the reason, otherwise.
bool IsTrustedProgram(const std::string& path, const WatchAccount& account, std::string& reason);

// Holds, until the process ends, a lock that only one process at a time gets for the
// directory (by its identity, whatever the name it is reached by, and from other machines
// through a file server). False when another holds it; true with `held` false when no lock can
// be had (TALLY.CFG may not be written).
bool HoldWatcherLock(const BoardDirectory& board, bool& held);

enum class EntryKind : std::uint8_t { kNothing, kRegularFile, kOther };

struct DirectoryEntry {
  EntryKind kind = EntryKind::kNothing;  // a link, a directory or a device is kOther
  std::uint64_t identity = 0;            // tells a file from another of the same name
};

// What stands at the name in the directory, the name itself looked at (no link followed).
DirectoryEntry LookAt(const BoardDirectory& board, const std::string& name);

// The names in the directory, "." and ".." left out, one at a time: nothing holds them all.
struct NameListing {
  std::intptr_t handle = -1;
  std::string first;  // Windows: the name the search began with, not yet handed out
};
bool OpenListing(const BoardDirectory& board, NameListing& listing);
// The next name; false at the end (or when the listing could not go on).
bool NextName(NameListing& listing, std::string& name);
void CloseListing(NameListing& listing);

// A watch on the directory's entries.
struct DirectoryWatch {
  std::intptr_t handle = -1;  // none: WaitForChanges only waits
};
int StartWatching(const BoardDirectory& board, DirectoryWatch& watch);

struct DirectoryChanges {
  bool ended = false;              // the watch itself has ended (the directory is gone)
  bool lost = false;               // the system cannot say which names changed: look at all
  std::vector<std::string> names;  // names that appeared or were written
};
// Waits up to `timeoutMs` for changes, and returns at once on a stop request.
DirectoryChanges WaitForChanges(DirectoryWatch& watch, int timeoutMs);

// Renames `from` to `to`, both names in the directory, in one step; fails (rather than
// replace) where something stands at `to`: kAlreadyExists then.
Error RenameInDirectory(const BoardDirectory& board, const std::string& from,
                        const std::string& to);

// Removes the name from the directory where it is a regular file or a link; anything else is
// left. 0 or the system's error.
int RemoveFileInDirectory(const BoardDirectory& board, const std::string& name);

// A number no other process can foresee, for names of the watcher's own.
std::uint64_t UnforeseeableNumber();

// A run's output past this is dropped from the front: the report needs its last lines only.
inline constexpr std::size_t kRunOutputKept = 64 * 1024;

struct ProgramRun {
  bool started = false;
  int startError = 0;      // without a start: the system's error
  bool signalled = false;  // ended by a signal (POSIX)
  int code = 0;            // the exit code, or the signal's number
  std::string output;      // standard output and error together, the last kRunOutputKept
};

// Runs the program with the arguments in the board's directory: in a session of its own
// without a terminal (on Windows without a console), standard input the null device, its
// output captured, no descriptor of the watcher's but those, and an environment of PATH, HOME
// (`home`), TZ and the locale's variables alone. A stop request lets it go on, and asks it to
// stop 30 s after the request, and makes it 5 s after that, whatever it does with its output.
// Returns when its own process has ended, and ends first every process it left (in its
// session or in one of their own): none outlives its run, nor the watcher.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const BoardDirectory& board, const std::string& home);

// "SIGKILL" for 9.
std::string SignalName(int signal);

// A stop signal (a terminal's interrupt, a hang-up, a service's stop) is noted rather than
// obeyed at once; the watcher finishes the run in progress and ends.
void CatchStopSignals();
bool StopRequested();

// Writes the text to standard output or error without ever blocking or being ended for it;
// false where it could not be written whole (closed, full, or no reader).
bool WriteReport(bool toError, std::string_view text);

// Before the process ends: what WriteReport took and has not written yet is written, waiting
// a moment at most (Windows writes the report on threads of its own).
void FinishReports();

}  // namespace tally::platform
