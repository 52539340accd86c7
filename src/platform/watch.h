// What tally-watch asks of the system: the account it serves as, taken for the whole process
// before it looks at the board; the paths it is given, resolved once; the board directory's
// entries and changes, never reached through a link; a claim by rename; a lock that one
// watcher per directory holds; runs of the program without a terminal, with a small fixed
// environment; stop signals that finish the run in progress; and a report that never blocks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The account the watcher serves as, and its runs run as.
struct WatchAccount {
  std::uint32_t user = 0;
  std::string name;  // for the report: "bbs", or a number
  std::string home;  // the runs' HOME
};

// Started as root, the process becomes the account for good: the one named, or else the owner
// of the directory, with that account's own groups from the account database; root itself is
// never served. Otherwise it stays the account it is, which `named` may only repeat. False,
// with the reason, where no such account can be taken.
bool TakeAccount(const std::string& directory, const std::string& named, WatchAccount& account,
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
bool HoldWatcherLock(const std::string& directory, bool& held);

enum class EntryKind : std::uint8_t { kNothing, kRegularFile, kOther };

struct DirectoryEntry {
  EntryKind kind = EntryKind::kNothing;  // a link, a directory or a device is kOther
  std::uint64_t identity = 0;            // tells a file from another of the same name
};

// What stands at the name in the directory, the name itself looked at (no link followed).
DirectoryEntry LookAt(const std::string& directory, const std::string& name);

// The names in the directory, "." and ".." left out.
std::vector<std::string> ListNames(const std::string& directory);

// A watch on the directory's entries.
struct DirectoryWatch {
  std::intptr_t handle = -1;
};
int StartWatching(const std::string& directory, DirectoryWatch& watch);

struct DirectoryChanges {
  bool ended = false;              // the watch itself has ended (the directory is gone)
  bool lost = false;               // the system cannot say which names changed: look at all
  std::vector<std::string> names;  // names that appeared or were written
};
// Waits up to `timeoutMs` for changes, and returns at once on a stop request.
DirectoryChanges WaitForChanges(DirectoryWatch& watch, int timeoutMs);

// Renames `from` to `to`, both names in the directory, in one step; fails (rather than
// replace) where something stands at `to`: kAlreadyExists then. 0 or the system's error.
int RenameInDirectory(const std::string& directory, const std::string& from, const std::string& to);

// Removes the name from the directory where it is a regular file or a link; anything else is
// left. 0 or the system's error.
int RemoveFileInDirectory(const std::string& directory, const std::string& name);

// A number no other process can foresee, for names of the watcher's own.
std::uint64_t UnforeseeableNumber();

struct ProgramRun {
  bool started = false;
  int startError = 0;      // without a start: the system's error
  bool signalled = false;  // ended by a signal (POSIX)
  int code = 0;            // the exit code, or the signal's number
  std::string output;      // standard output and error together, the last 64 KiB
};

// Runs the program with the arguments in the directory: in a session of its own without a
// terminal (on Windows without a console), standard input the null device, its output
// captured, no descriptor of the watcher's but those, and an environment of PATH, HOME
// (`home`), TZ and the locale's variables alone. A stop request lets it go on, and asks it to
// stop only when it is still running 30 s later. It never outlives the watcher.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& directory, const std::string& home);

// "SIGKILL" for 9.
std::string SignalName(int signal);

// A stop signal (a terminal's interrupt, a hang-up, a service's stop) is noted rather than
// obeyed at once; the watcher finishes the run in progress and ends.
void CatchStopSignals();
bool StopRequested();

// Writes the text to standard output or error without ever blocking or being ended for it;
// false where it could not be written whole (closed, full, or no reader).
bool WriteReport(bool toError, std::string_view text);

}  // namespace tally::platform
