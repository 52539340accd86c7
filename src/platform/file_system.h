// Raw file operations of the operating system. Paths are the program's own: "\" separates
// directories as "/" does. Each operation returns 0 or the operating system's error number.
//
// Nothing here trusts what stands at a name: an input is read only when it is a regular file,
// and is opened without waiting (a FIFO never blocks); a file the program writes is one it
// created itself in this run, never one reached through a link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace tally::platform {

using FileHandle = std::intptr_t;
constexpr FileHandle kNoHandle = -1;

// Opens a regular file for reading, and tells its size; anything else at the path (a
// directory, a FIFO, a device) fails as a file that cannot be opened.
int OpenForReading(std::string_view path, FileHandle& handle, std::uint64_t& size);

// Opens an existing log for appending (and, unless `writeOnly`, for reading its tail): it must
// be a regular file with no other name, reached through no symbolic link. A file that another
// handle reads is best opened write-only: some drives (FAT through FUSE) write through no
// handle that may also read.
int OpenForAppending(std::string_view path, FileHandle& handle, bool writeOnly = false);

// A new file for writing in the directory of `target`, created by this call alone and reached
// by no link, that PutInPlace later puts at `target`. While it is written it has no name, or
// one of the program's own that RemoveStaleTemporaries recognises: a run that dies leaves
// nothing that stays. `temporary` receives that name, or is emptied while there is none. A
// directory at `target` makes this fail, or else PutInPlace (IsDirectoryInTheWay).
int CreateTemporary(std::string_view target, FileHandle& handle, std::string& temporary);

// Puts the temporary at `target` in one step, replacing what stands there (a link is replaced,
// never followed), or, unless `replace`, only where nothing stands there yet (kAlreadyExists
// then; kNoLinks where the drive cannot link a new file into place, and CreateWhole must).
// Where another program holds the target open, the replacement is retried for a short while.
// On failure the temporary keeps no name: a failed replacement leaves nothing behind. The
// handle stays open.
Error PutInPlace(FileHandle handle, std::string& temporary, std::string_view target, bool replace);

// What the system keeps of what stands at a path: read without following a link, and without
// opening it for more than a look. All empty where nothing is there. "" is the current
// directory.
enum class PathKind { kNothing, kRegularFile, kDirectory, kLink, kOther };
struct PathFacts {
  PathKind kind = PathKind::kNothing;
  // What writing it as a file would meet: 0 for a regular file this process may write, else
  // the system's error (a read-only file or drive, a directory).
  int writeError = 0;
  bool ownedByProcess = false;  // its owner is the process's user, or the process is root
  bool sticky = false;          // a directory whose names only their files' owners may take
  bool unchangeable = false;    // immutable or append-only: no one may take its name
};
int FactsOf(std::string_view path, PathFacts& facts);

// The system's error for an operation this account is not permitted (EPERM).
int NotPermittedError();

// Gives the new file the owner, group and permissions (on Windows the attributes and security)
// of the file at `target`, as far as the process may and the drive keeps them (FAT keeps none).
// A target that is no file leaves the new file as it was created, under the umask.
void TakeOverAttributes(FileHandle handle, std::string_view target);

// Makes the open file readable by everyone and writable by its owner only (0644), whatever the
// umask: a page for a web server. Windows leaves it to the directory's inherited security.
int MakeReadableByAll(FileHandle handle);

// True when the error of a temporary's creation means that the directory takes no new file
// (it may not be added to), though a file in it may still be written. A full drive is no such
// directory: its error is the run's.
bool IsNoNewFileAllowed(int error);

// Whether a directory stands at `path` ("" is the current one): 0, and whether this process may
// make new files in it; else the error (IsNoSuchFile when nothing is there).
int CheckDirectory(std::string_view path, bool& takesNewFiles);

// Opens the existing regular file at `path` to be written over from its start; a link fails.
int OpenForRewriting(std::string_view path, FileHandle& handle);

// Writes all the bytes over the file from its start, and cuts it off after them.
int RewriteWhole(FileHandle handle, const char* bytes, std::size_t size);

// Creates the file at `path`, which must not exist (kAlreadyExists), and writes the bytes into
// it in one write under the lock that appending runs take, so that one appending at once waits
// for the whole text. A failed write takes the file away again.
Error CreateWhole(std::string_view path, std::string_view bytes);

// Removes the temporaries for the targets that runs which died before PutInPlace left behind,
// looking through each directory once. Touches no other name; best effort, as a run that
// could not tidy up has still done its work.
void RemoveStaleTemporaries(const std::vector<std::string>& targets);

// Creates the file at `path`, which must not exist: what stands there, a link included, makes
// it fail.
int CreateExclusive(std::string_view path, FileHandle& handle);

// Removes what stands at the path unless it is a directory; a link is removed, not followed.
// Nothing there is no error.
int RemoveIfPresent(std::string_view path);

// Reads up to `size` bytes; `got` is 0 at the end of the file.
int ReadBytes(FileHandle handle, char* buffer, std::size_t size, std::size_t& got);
int ReadBytesAt(FileHandle handle, std::uint64_t offset, char* buffer, std::size_t size,
                std::size_t& got);

// Writes all the bytes or fails.
int WriteBytes(FileHandle handle, const char* bytes, std::size_t size);

// The process's standard output, for the answers to --help and --version, and its standard
// error, for a usage error.
FileHandle StandardOutput();
FileHandle StandardError();

int FileSize(FileHandle handle, std::uint64_t& size);
// The size as the file's own drive has it now, where a network drive's client may remember an
// older one (a file that another machine appended to a moment ago).
int FreshFileSize(FileHandle handle, std::uint64_t& size);
int TruncateFile(FileHandle handle, std::uint64_t size);
int SyncFile(FileHandle handle);  // to the disk
int CloseFileHandle(FileHandle handle);

// Renames `from` over `to` in one step, retried for a short while where another program holds
// `to` open.
int RenameFile(std::string_view from, std::string_view to);

// Makes the latest changes of the entries of the directory that holds `path` durable: through
// `directory`, an open handle of it (RunLock::whole of a board's lock), or, where there is
// none, through a handle of its own; only a directory that may not be read is made durable
// through the file system that holds `file`, the one open file of it at hand.
int SyncDirectory(FileHandle directory, std::string_view path, FileHandle file);

// What identifies the file at a path: it changes whenever another file is put there (on FAT,
// whose times are coarse, at the latest within two seconds). All zero where nothing is there.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t changed = 0;
  std::uint64_t size = 0;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(std::string_view path);

// The kind of file system that holds a path, as far as the system tells it.
enum class DriveKind {
  kLocal,  // a disk of this machine (or one the system does not tell is shared)
  kGlusterFs,
  kNfs,
  kSmb,           // a Windows share (SMB, CIFS)
  kOtherNetwork,  // another network file system
};
struct Drive {
  DriveKind kind = DriveKind::kLocal;
  std::string name;  // the system's name of the file system ("ext4", "fuse.glusterfs", "NTFS")
  std::string mountPoint;  // where it is mounted ("/srv/bbs", "C:\\"); empty where unknown
};
Drive DriveOf(std::string_view path);

// The names in a directory, "." and ".." aside, in the order the system gives them: 0 or the
// error.
int ListDirectory(std::string_view path, std::vector<std::string>& names);

// The entry of the path's directory whose name differs from the path's last part in letter
// case only, with the path's directory in front; of several, the first in byte order, so that
// every run takes the same one; empty when there is none.
std::string FindIgnoringCase(std::string_view path);

// A path as the system will look for it, for a sysop to read: the system's own separators, and
// one where the program's joining of a directory and a name gave two.
std::string ShownPath(std::string_view path);

// The text of an error number, for messages.
std::string DescribeOsError(int error);

// True where a file is read-only by an attribute of its own (Windows), which any account that
// may write its directory can take away; false where by its owner and mode (POSIX).
bool ReadOnlyIsAnAttribute();

// True when the error means that nothing stands at the path.
bool IsNoSuchFile(int error);

// True when the error means the disk is full (or a file-size limit is reached).
bool IsDiskFull(int error);

// True when a replacement failed because another program holds the target open so that it
// cannot be replaced, even after a short wait (Windows: a reader that does not share deletion).
bool IsInUseByAnother(int error);

// True when a replacement failed because a directory stands at the target.
bool IsDirectoryInTheWay(int error);

// True when an open for reading failed because something other than a regular file (a
// directory, a FIFO, a device) stands at the name.
bool IsNotARegularFile(int error);

// True when OpenForRewriting failed because the name is a link, which it never writes through.
bool IsLinkInTheWay(int error);

// True when OpenForAppending refused a file because it has a second name.
bool IsSecondName(int error);

}  // namespace tally::platform
