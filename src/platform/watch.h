// What tally-watch asks of the system: the paths it is given, resolved once; the board
// directory's entries and changes; a claim by rename; a lock that one watcher per directory
// holds; and runs of the program, without a terminal, as another account where it may.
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

// Whether the path is an executable regular file, or a directory.
bool IsExecutableFile(const std::string& path);
bool IsDirectory(const std::string& path);
// Whether a regular file stands at the path (a link does not count).
bool IsRegularFile(const std::string& path);

// The directory that holds the running program, resolved.
std::string OwnDirectory();

// The program `name` (no directory part) as the PATH finds it, resolved; "" when it does not.
std::string FoundOnPath(std::string_view name);

// The name of an executable as the system writes it: "tally" or "tally.exe".
std::string ExecutableName(std::string_view base);

// Holds, until the process ends, a lock that only one process at a time gets for the
// directory (by its identity, whatever the name it is reached by, and from other machines
// through a file server). False when another holds it; true with `held` false when no lock can
// be had (TALLY.CFG may not be written).
bool HoldWatcherLock(const std::string& directory, bool& held);

struct DirectoryEntry {
  std::string name;
  bool regularFile = false;    // neither a link, nor a directory, nor a device
  std::uint64_t identity = 0;  // tells a file from another of the same name
};

// The entries of the directory, "." and ".." left out.
std::vector<DirectoryEntry> ListDirectory(const std::string& directory);

// A watch on the directory's entries: each new name, rename and closed write ends a wait.
struct DirectoryWatch {
  std::intptr_t handle = -1;
};
int StartWatching(const std::string& directory, DirectoryWatch& watch);
// Waits for a change, or `timeoutMs`; false when the watch itself has ended.
bool WaitForChange(DirectoryWatch& watch, int timeoutMs);

// Renames `from` to `to`, both names in the directory, in one step; fails (rather than
// replace) where something stands at `to`. 0 or the system's error.
int RenameInDirectory(const std::string& directory, const std::string& from, const std::string& to);

// Removes the name from the directory where it is a regular file or a link; anything else is
// left. 0 or the system's error.
int RemoveFileInDirectory(const std::string& directory, const std::string& name);

// Whom a run is started as: the process's own account, or (for a process that may change it)
// the account that owns the directory, or the one named.
struct RunAccount {
  bool change = false;
  std::uint32_t user = 0;
  std::uint32_t group = 0;
  std::string name;  // for the report: "root", "bbs", or a number
};
// `named` empty: the directory's owner. Returns false, with the reason, for an account that
// does not exist.
bool AccountForRuns(const std::string& directory, const std::string& named, RunAccount& account,
                    std::string& reason);

struct ProgramRun {
  int exitCode = -1;   // -1 when it could not be started or did not exit
  std::string output;  // standard output and error, together
};
// Runs the program with the arguments in the directory: in a session of its own without a
// terminal (on Windows without a console), standard input the null device, its output
// captured; as `account`.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& directory, const RunAccount& account);

// A stop signal (a terminal's interrupt, a hang-up, a service's stop) ends the process with
// exit code 0, as a watcher that was asked to stop; a run going on goes on to its end.
void EndOnStopSignals();

// The process's identity, for names of its own.
std::uint64_t ProcessNumber();

}  // namespace tally::platform
