#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_system.h"
#include "platform/posix_files.h"
#include "platform/process.h"
#include "platform/run_lock.h"
#include "util/temporary_name.h"
#include "util/text.h"

namespace tally::platform {

namespace {

using posix::DirectoryPart;
using posix::NativePath;
using posix::OpenRetrying;

std::string NamePart(const std::string& native) {
  const std::size_t slash = native.rfind('/');
  return slash == std::string::npos ? native : native.substr(slash + 1);
}

int Fd(FileHandle handle) { return static_cast<int>(handle); }

constexpr int kStaleTries = 5;

void Pause10Ms() {
  constexpr timespec kPause{0, 10 * 1000 * 1000};
  nanosleep(&kPause, nullptr);
}

// A temporary of a live run is locked two ways: the whole file (flock), as runs of this
// program have always locked it, and the byte that the Windows program locks in its own, which
// is what a Windows node's tidying (under wine, or through a file server) can see.
void LockAsLive(int fd) {
  struct flock byte = posix::ByteRange(F_WRLCK, kLockedByte);
  fcntl(fd, F_OFD_SETLK, &byte);  // a drive without record locks: the flock alone
}

// Whether the temporary is a dead run's: no run of either system holds it as live. One that
// cannot be locked at all is never taken for dead.
bool IsDeadRunsTemporary(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  struct flock byte = posix::ByteRange(F_WRLCK, kLockedByte);
  return fcntl(fd, F_OFD_GETLK, &byte) != 0 || byte.l_type == F_UNLCK;
}

// Tries a non-blocking lock every 10 ms, `tries` times: 0, EWOULDBLOCK after the last try, or
// the error that says the file cannot be locked at all.
int FlockWaiting(int fd, int tries) {
  for (int i = 0; i < tries; ++i) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK && errno != EINTR) return errno;
    if (i + 1 < tries) Pause10Ms();
  }
  return EWOULDBLOCK;
}

std::string TemporaryPathFor(const std::string& nativeTarget) {
  static unsigned counter = 0;
  static const std::uint64_t process = static_cast<std::uint64_t>(getpid()) << 40;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::uint64_t token = process;
  token ^= static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30);
  token += ++counter;
  // Random as well, where the system gives it: a name that the owner of a directory the program
  // writes into (a web server's) cannot foresee.
  std::uint64_t random = 0;
  if (getrandom(&random, sizeof random, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof random)) {
    token ^= random;
  }
  return util::TemporaryNameFor(nativeTarget, token);
}

// A named temporary, created exclusively and locked, where the file system cannot create one
// without a name.
int CreateNamedTemporary(const std::string& nativeTarget, int& fd, std::string& temporary) {
  // New names are tried for a while rather than a number of times: each one that could not be
  // used is gone again at once.
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (timespec now = start; now.tv_sec - start.tv_sec < 3; clock_gettime(CLOCK_MONOTONIC, &now)) {
    const std::string path = TemporaryPathFor(nativeTarget);
    fd = OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return errno;
    // Between the create and the lock a later run's tidying may take the file for a dead run's
    // and remove it: then it has no link left, and another name is tried. On a drive that locks
    // nothing the temporary goes unlocked: tidying removes only what it can lock.
    const int locked = FlockWaiting(fd, 100);
    struct stat info {};
    const bool linked = fstat(fd, &info) == 0 && info.st_nlink == 1;
    if (linked && locked != EWOULDBLOCK) {
      LockAsLive(fd);
      temporary = path;
      return 0;
    }
    if (linked) unlink(path.c_str());  // made by this call, and held by another's tidying
    close(fd);
  }
  return EEXIST;
}

// Gives an open file without a name the name `path`; fails with EEXIST where something stands.
int LinkUnnamed(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  // Without /proc: this needs a privilege that a sysop's user rarely has.
  return linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// Where the unnamed file cannot be given a name: its bytes are copied into a named temporary,
// which then takes the place of the unnamed one under the same handle.
int CopyIntoNamedTemporary(int fd, const std::string& nativeTarget, std::string& temporary) {
  int named = -1;
  if (const int error = CreateNamedTemporary(nativeTarget, named, temporary); error != 0) {
    return error;
  }
  std::string bytes(64 * 1024, '\0');
  int error = 0;
  for (off_t offset = 0;;) {
    const ssize_t n = pread(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : 0;
      break;
    }
    if ((error = WriteBytes(named, bytes.data(), static_cast<std::size_t>(n))) != 0) break;
    offset += n;
  }
  if (error == 0 && dup2(named, fd) < 0) error = errno;
  close(named);
  if (error != 0) {
    unlink(temporary.c_str());
    temporary.clear();
  }
  return error;
}

// Renames the temporary over the target, or links it at the target where nothing stands.
int Place(const std::string& temporary, const std::string& native, bool replace) {
  const int done =
      replace ? rename(temporary.c_str(), native.c_str()) : link(temporary.c_str(), native.c_str());
  return done == 0 ? 0 : errno;
}

// A drive without links (FAT, exFAT) refuses link() with EPERM, or has no such call.
bool IsNoLink(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS; }

}  // namespace

int OpenForReading(std::string_view path, FileHandle& handle, std::uint64_t& size) {
  const std::string native = NativePath(path);
  int fd = OpenRetrying(native.c_str(), O_RDONLY | O_NONBLOCK);
  // A network file system's name may still lead to the file that another machine has just
  // replaced: each try looks the name up afresh.
  for (int tries = 1; fd < 0 && errno == ESTALE && tries < kStaleTries; ++tries) {
    fd = OpenRetrying(native.c_str(), O_RDONLY | O_NONBLOCK);
  }
  if (fd < 0) return errno;
  struct stat info {};
  int error = fstat(fd, &info) == 0 ? 0 : errno;
  if (error == 0 && !S_ISREG(info.st_mode)) error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  if (error != 0) {
    close(fd);
    return error;
  }
  handle = fd;
  size = static_cast<std::uint64_t>(info.st_size);
  return 0;
}

int OpenForAppending(std::string_view path, FileHandle& handle, bool writeOnly) {
  const int fd = OpenRetrying(NativePath(path).c_str(),
                              (writeOnly ? O_WRONLY : O_RDWR) | O_APPEND | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat info {};
  int error = fstat(fd, &info) == 0 ? 0 : errno;
  if (error == 0 && !S_ISREG(info.st_mode)) error = EINVAL;
  if (error == 0 && info.st_nlink != 1) error = EMLINK;  // a second name would gain the text too
  if (error != 0) {
    close(fd);
    return error;
  }
  handle = fd;
  return 0;
}

int CreateTemporary(std::string_view target, FileHandle& handle, std::string& temporary) {
  const std::string native = NativePath(target);
  temporary.clear();
  const int fd = OpenRetrying(DirectoryPart(native).c_str(), O_TMPFILE | O_RDWR, 0666);
  if (fd >= 0) {
    flock(fd, LOCK_EX | LOCK_NB);  // no one else can have it yet; it keeps tidying runs away
    LockAsLive(fd);
    handle = fd;
    return 0;
  }
  // File systems without unnamed files (and old kernels, which take it for a directory).
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  int named = -1;
  if (const int error = CreateNamedTemporary(native, named, temporary); error != 0) return error;
  handle = named;
  return 0;
}

Error PutInPlace(FileHandle handle, std::string& temporary, std::string_view target, bool replace) {
  const std::string native = NativePath(target);
  const int fd = Fd(handle);
  if (temporary.empty()) {
    if (!replace) {
      const int error = LinkUnnamed(fd, native);
      if (error == 0) return {};
      if (error == EEXIST) return OwnError(ErrorKind::kAlreadyExists, "linkat", target);
      if (IsNoLink(error)) return OwnError(ErrorKind::kNoLinks, "linkat", target);
    }
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
      const std::string path = TemporaryPathFor(native);
      if ((error = LinkUnnamed(fd, path)) == 0) temporary = path;
    }
    // No /proc, and no privilege to link the file itself: the bytes go to a named temporary.
    if (error == ENOENT || error == EPERM) error = CopyIntoNamedTemporary(fd, native, temporary);
    if (error != 0) return SystemError(error, "linkat", target);
  }
  int error = Place(temporary, native, replace);
  // Another machine's run took the temporary for a dead run's, in the moment before this run
  // locked it, and a network file system's cache hid that it was gone: the bytes, still at hand,
  // go to a temporary of a new name, which takes the target's attributes once more.
  for (int tries = 1; error == ENOENT && tries < kStaleTries; ++tries) {
    error = CopyIntoNamedTemporary(fd, native, temporary);
    if (error != 0) break;
    if (replace) TakeOverAttributes(handle, target);
    error = Place(temporary, native, replace);
  }
  // Renamed, its name is the target's; linked, or failed, the temporary's name goes.
  if ((error != 0 || !replace) && !temporary.empty()) unlink(temporary.c_str());
  temporary.clear();
  const std::string_view call = replace ? "rename" : "link";
  if (!replace && error == EEXIST) return OwnError(ErrorKind::kAlreadyExists, call, target);
  if (!replace && IsNoLink(error)) return OwnError(ErrorKind::kNoLinks, call, target);
  return SystemError(error, call, target);
}

Error CreateWhole(std::string_view path, std::string_view bytes) {
  const std::string native = NativePath(path);
  const int fd = OpenRetrying(native.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (fd < 0) {
    return errno == EEXIST ? OwnError(ErrorKind::kAlreadyExists, "open", path)
                           : SystemError(errno, "open", path);
  }
  RunLock lock;  // no one else can have it yet
  LockOfOpenFile(fd, lock);
  TryLock(lock);
  int error = WriteBytes(fd, bytes.data(), bytes.size());
  if (error != 0) unlink(native.c_str());
  if (error != 0) {
    close(fd);
    return SystemError(error, "write", path);
  }
  return SystemError(close(fd) == 0 ? 0 : errno, "close", path);
}

int FactsOf(std::string_view path, PathFacts& facts) {
  facts = PathFacts{};
  const std::string native = path.empty() ? std::string(".") : NativePath(path);
  struct statx info {};
  if (statx(AT_FDCWD, native.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE | STATX_UID,
            &info) != 0) {
    return errno == ENOENT ? 0 : errno;
  }
  facts.kind = S_ISREG(info.stx_mode)   ? PathKind::kRegularFile
               : S_ISDIR(info.stx_mode) ? PathKind::kDirectory
               : S_ISLNK(info.stx_mode) ? PathKind::kLink
                                        : PathKind::kOther;
  if (facts.kind == PathKind::kDirectory) facts.writeError = EISDIR;
  // Gone since the look (another run's replacement, on a drive whose rename is two steps): the
  // next file there is a run's, which the process may write.
  if (facts.kind == PathKind::kRegularFile &&
      faccessat(AT_FDCWD, native.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
    facts.writeError = errno;
  }
  facts.ownedByProcess = geteuid() == 0 || info.stx_uid == geteuid();
  facts.sticky = S_ISDIR(info.stx_mode) && (info.stx_mode & S_ISVTX) != 0;
  facts.unchangeable = (info.stx_attributes & info.stx_attributes_mask &
                        (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0;
  return 0;
}

int NotPermittedError() { return EPERM; }

void TakeOverAttributes(FileHandle handle, std::string_view target) {
  struct stat info {};
  if (lstat(NativePath(target).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  const int fd = Fd(handle);
  // The owner where the process may (root), else the group where it may (one of its own);
  // where neither, the new file keeps the run's own.
  if ((info.st_uid != geteuid() || info.st_gid != getegid()) &&
      fchown(fd, info.st_uid, info.st_gid) != 0 &&
      fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) {
    info.st_mode &= ~static_cast<mode_t>(S_IRWXG);  // not the group's rights for another group
  }
  // After the owner, which may clear bits. The permissions only: a screen or a list is no
  // program to run under another's name.
  fchmod(fd, info.st_mode & 0777);
}

int CheckDirectory(std::string_view path, bool& takesNewFiles) {
  const std::string native = path.empty() ? std::string(".") : NativePath(path);
  struct stat info {};
  if (stat(native.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  takesNewFiles = faccessat(AT_FDCWD, native.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  return 0;
}

// A full drive (ENOSPC, EDQUOT) is not among them: written over in place, the file would be cut
// where the room ran out.
bool IsNoNewFileAllowed(int error) { return error == EACCES || error == EPERM; }

int OpenForRewriting(std::string_view path, FileHandle& handle) {
  const int fd = OpenRetrying(NativePath(path).c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat info {};
  int error = fstat(fd, &info) == 0 ? 0 : errno;
  if (error == 0 && !S_ISREG(info.st_mode)) error = EINVAL;
  if (error != 0) {
    close(fd);
    return error;
  }
  handle = fd;
  return 0;
}

int RewriteWhole(FileHandle handle, const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(Fd(handle), bytes + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return ftruncate(Fd(handle), static_cast<off_t>(size)) == 0 ? 0 : errno;
}

void RemoveStaleTemporaries(const std::vector<std::string>& targets) {
  std::vector<std::string> looked;  // the directories already looked through
  for (const std::string& target : targets) {
    const std::string directoryPath = DirectoryPart(NativePath(target));
    if (std::find(looked.begin(), looked.end(), directoryPath) != looked.end()) continue;
    looked.push_back(directoryPath);
    std::vector<std::string> names;  // the targets in this directory
    for (const std::string& other : targets) {
      const std::string native = NativePath(other);
      if (DirectoryPart(native) == directoryPath) names.push_back(NamePart(native));
    }
    DIR* directory = opendir(directoryPath.c_str());
    if (directory == nullptr) continue;
    while (const dirent* entry = readdir(directory)) {
      const auto ours = [&](const std::string& name) {
        return util::IsTemporaryNameFor(entry->d_name, name, false);
      };
      if (std::none_of(names.begin(), names.end(), ours)) continue;
      const int fd =
          openat(dirfd(directory), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat info {};
      // A live run holds the lock of its temporary until it is in place: a Linux run the
      // whole file, a Windows run a byte of it.
      if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
          IsDeadRunsTemporary(fd)) {
        unlinkat(dirfd(directory), entry->d_name, 0);
      }
      close(fd);
    }
    closedir(directory);
  }
}

int CreateExclusive(std::string_view path, FileHandle& handle) {
  const int fd =
      OpenRetrying(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (fd < 0) return errno;
  handle = fd;
  return 0;
}

int MakeReadableByAll(FileHandle handle) { return fchmod(Fd(handle), 0644) == 0 ? 0 : errno; }

int RemoveIfPresent(std::string_view path) {
  if (unlink(NativePath(path).c_str()) == 0 || errno == ENOENT) return 0;
  return errno;  // EISDIR for a directory
}

int ReadBytes(FileHandle handle, char* buffer, std::size_t size, std::size_t& got) {
  ssize_t n = 0;
  do {
    n = read(Fd(handle), buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  got = static_cast<std::size_t>(n);
  return 0;
}

int ReadBytesAt(FileHandle handle, std::uint64_t offset, char* buffer, std::size_t size,
                std::size_t& got) {
  ssize_t n = 0;
  do {
    n = pread(Fd(handle), buffer, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  got = static_cast<std::size_t>(n);
  return 0;
}

int WriteBytes(FileHandle handle, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(Fd(handle), bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;  // a write that makes no progress is a full disk
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// A standard output that was closed at the start is no stream to write to: writing fails.
FileHandle StandardOutput() { return StandardOutputWasClosed() ? kNoHandle : STDOUT_FILENO; }
FileHandle StandardError() { return STDERR_FILENO; }

int FileSize(FileHandle handle, std::uint64_t& size) {
  struct stat info {};
  if (fstat(Fd(handle), &info) != 0) return errno;
  size = static_cast<std::uint64_t>(info.st_size);
  return 0;
}

int FreshFileSize(FileHandle handle, std::uint64_t& size) {
  // AT_STATX_FORCE_SYNC: a FUSE or network client asks its server rather than its cache.
  struct statx info {};
  if (statx(Fd(handle), "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &info) == 0) {
    size = info.stx_size;
    return 0;
  }
  return errno == ENOSYS || errno == EINVAL ? FileSize(handle, size) : errno;
}

int TruncateFile(FileHandle handle, std::uint64_t size) {
  return ftruncate(Fd(handle), static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int SyncFile(FileHandle handle) { return fsync(Fd(handle)) == 0 ? 0 : errno; }

int CloseFileHandle(FileHandle handle) {
  // After a failed close the descriptor is gone on Linux; retrying could close another.
  return close(Fd(handle)) == 0 ? 0 : errno;
}

int RenameFile(std::string_view from, std::string_view to) {
  return rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0 ? 0 : errno;
}

int SyncDirectory(FileHandle directory, std::string_view path, FileHandle file) {
  if (directory != kNoHandle) return fsync(Fd(directory)) == 0 ? 0 : errno;
  const int own =
      OpenRetrying(DirectoryPart(NativePath(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0 && errno == EACCES) return syncfs(Fd(file)) == 0 ? 0 : errno;
  if (own < 0) return errno;
  const int error = fsync(own) == 0 ? 0 : errno;
  close(own);
  return error;
}

FileIdentity IdentityOf(std::string_view path) {
  struct stat info {};
  if (stat(NativePath(path).c_str(), &info) != 0) return {};
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_ctim.tv_sec) * 1000000000u +
              static_cast<std::uint64_t>(info.st_ctim.tv_nsec),
          static_cast<std::uint64_t>(info.st_size)};
}

Drive DriveOf(std::string_view path) {
  Drive drive;
  struct stat info {};
  if (stat(NativePath(path).c_str(), &info) != 0) return drive;
  // Each line: id, parent, major:minor, root, mount point, options, optional fields, "-", type.
  const std::string mounts = posix::SystemFileText("/proc/self/mountinfo");
  // Joined by append: GCC 12 takes a chain of + here for an overlapping copy (-Wrestrict).
  std::string device = " ";
  device.append(std::to_string(major(info.st_dev)))
      .append(":")
      .append(std::to_string(minor(info.st_dev)))
      .append(" ");
  for (const std::string_view line : util::Lines(mounts)) {
    const std::size_t separator = line.find(" - ");
    const std::size_t second = line.find(' ', line.find(' ') + 1);
    if (separator == std::string_view::npos || second == std::string_view::npos ||
        line.substr(second, device.size()) != device) {
      continue;
    }
    const std::string_view rest = line.substr(separator + 3);
    drive.name = rest.substr(0, rest.find(' '));  // the last mount of a device is in force
    // The fifth field, after the root's; blanks, tabs and backslashes in it are octal escapes.
    std::string_view point = line.substr(second + device.size());
    point = point.substr(point.find(' ') + 1);
    point = point.substr(0, point.find(' '));
    drive.mountPoint.clear();
    for (std::size_t i = 0; i < point.size(); ++i) {
      if (point[i] == '\\' && i + 3 < point.size()) {
        drive.mountPoint += static_cast<char>((point[i + 1] - '0') * 64 + (point[i + 2] - '0') * 8 +
                                              (point[i + 3] - '0'));
        i += 3;
      } else {
        drive.mountPoint += point[i];
      }
    }
  }
  const std::string& type = drive.name;
  if (type == "fuse.glusterfs" || type == "glusterfs") {
    drive.kind = DriveKind::kGlusterFs;
  } else if (type.starts_with("nfs")) {
    drive.kind = DriveKind::kNfs;
  } else if (type == "cifs" || type.starts_with("smb")) {
    drive.kind = DriveKind::kSmb;
  } else if (type == "ceph" || type == "9p" || type == "afs" || type == "lustre" ||
             type == "ocfs2" || type == "gfs2" || type == "fuse.sshfs" || type == "fuse.s3fs") {
    drive.kind = DriveKind::kOtherNetwork;
  }
  return drive;
}

int ListDirectory(std::string_view path, std::vector<std::string>& names) {
  names.clear();
  DIR* directory = opendir(NativePath(path).c_str());
  if (directory == nullptr) return errno;
  while (const dirent* entry = readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(directory);
  return 0;
}

std::string FindIgnoringCase(std::string_view path) {
  const std::string native = NativePath(path);
  const std::string name = NamePart(native);
  DIR* directory = opendir(DirectoryPart(native).c_str());
  if (directory == nullptr) return {};
  std::string first;
  bool any = false;
  while (const dirent* entry = readdir(directory)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0 && (!any || entry->d_name < first)) {
      first = entry->d_name;
      any = true;
    }
  }
  closedir(directory);
  return any ? native.substr(0, native.size() - name.size()) + first : std::string();
}

std::string ShownPath(std::string_view path) {
  std::string shown;
  for (const char c : NativePath(path)) {
    if (c != '/' || !shown.ends_with('/')) shown += c;
  }
  return shown;
}

std::string DescribeOsError(int error) { return std::strerror(error); }

bool IsNoSuchFile(int error) { return error == ENOENT; }

bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// A reader never keeps a file from being renamed over here.
bool IsInUseByAnother(int) { return false; }

bool IsNotARegularFile(int error) { return error == EISDIR || error == EINVAL; }

bool IsLinkInTheWay(int error) { return error == ELOOP; }  // O_NOFOLLOW's answer

bool ReadOnlyIsAnAttribute() { return false; }

bool IsSecondName(int error) { return error == EMLINK; }

bool IsDirectoryInTheWay(int error) {
  return error == EISDIR || error == ENOTEMPTY || error == EEXIST;
}

}  // namespace tally::platform
