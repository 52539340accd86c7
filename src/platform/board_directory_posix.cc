// The board's directory as the POSIX watcher holds it: opened once by a walk from the root that
// notes who could change each step, and reached through that descriptor alone from then on.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

#include "platform/file_system.h"
#include "platform/posix_files.h"
#include "platform/run_lock.h"
#include "platform/watch.h"

namespace tally::platform {

namespace {

// What the kernel allows in one path lookup; more is a loop.
constexpr int kMostLinks = 40;

int BoardFd(const BoardDirectory& board) { return static_cast<int>(board.handle); }

// Splits at "/" onto the front of `rest`, in order, ahead of what is already there.
void PutInFront(std::deque<std::string>& rest, std::string_view path) {
  std::deque<std::string> names;
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) names.emplace_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  rest.insert(rest.begin(), names.begin(), names.end());
}

std::string Shown(const std::deque<std::string>& reached) {
  std::string path;
  for (const std::string& name : reached) path += "/" + name;
  return path.empty() ? "/" : path;
}

std::string Below(const std::deque<std::string>& reached, const std::string& name) {
  return (reached.empty() ? "" : Shown(reached)) + "/" + name;
}

// One directory the walk went through: its status, and the owner of the entry taken in it.
struct Step {
  std::string path;
  struct stat directory {};
  uid_t entryOwner = 0;
};

// Where another account than root and `owner` could have changed the walk: "" where none could.
std::string Swappable(const std::vector<Step>& steps, uid_t owner) {
  for (const Step& step : steps) {
    const bool theirs = step.entryOwner == 0 || step.entryOwner == owner;
    const std::string why = posix::ChangeableByOthers(step.directory, owner, theirs);
    if (!why.empty()) return step.path + ", on the way to it, " + why;
  }
  return "";
}

// The walk itself: every name looked at where it stands, a directory opened without following
// a link, a link's text followed by hand. The directories on the way are held as paths alone
// (O_PATH), which asks only to pass through them, as a lookup of the whole path would: a normal
// account may pass through / or a home of mode 0711 that it may not read. The descriptor of the
// last directory, open for reading, or -1.
int Walk(std::deque<std::string> rest, std::deque<std::string>& reached, std::vector<Step>& steps,
         std::string& reason) {
  int fd = posix::OpenRetrying("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  int links = 0;
  const auto fail = [&](const std::string& why) {
    if (fd >= 0) close(fd);
    reason = why;
    return -1;
  };
  while (fd >= 0 && !rest.empty()) {
    const std::string name = rest.front();
    rest.pop_front();
    if (name == ".") continue;
    Step step{Shown(reached), {}, 0};
    struct stat entry {};
    if (fstat(fd, &step.directory) != 0 ||
        fstatat(fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      return fail(Below(reached, name) + ": " + std::strerror(errno));
    }
    step.entryOwner = entry.st_uid;
    if (S_ISLNK(entry.st_mode)) {
      char target[PATH_MAX];
      const ssize_t length = readlinkat(fd, name.c_str(), target, sizeof target - 1);
      if (length <= 0 || ++links > kMostLinks) {
        return fail(Below(reached, name) + ": " + std::strerror(length <= 0 ? errno : ELOOP));
      }
      steps.push_back(step);
      const std::string_view text(target, static_cast<std::size_t>(length));
      PutInFront(rest, text);
      if (text.front() == '/') {
        close(fd);
        fd = posix::OpenRetrying("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        reached.clear();
      }
      continue;
    }
    const int next = openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    if (next < 0 || fstat(next, &opened) != 0) {
      const int error = errno;
      if (next >= 0) close(next);
      return fail(Below(reached, name) + (error == ENOTDIR ? " is not a directory"
                                          : error == ELOOP
                                              ? " changed while it was opened"
                                              : std::string(": ") + std::strerror(error)));
    }
    // What is held from here on is what was opened, whatever stood at the name a moment before.
    step.entryOwner = opened.st_uid;
    if (name == "..") {
      if (!reached.empty()) reached.pop_back();
    } else {
      steps.push_back(step);
      reached.push_back(name);
    }
    close(fd);
    fd = next;
  }
  if (fd < 0) return fail(std::string("/: ") + std::strerror(errno));
  // The board itself is read: opened again through the path held, so it is the same directory.
  const int board = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (board < 0) return fail(Shown(reached) + ": " + std::strerror(errno));
  close(fd);
  return board;
}

}  // namespace

bool OpenBoard(const std::string& path, BoardDirectory& board, std::string& reason) {
  std::string absolute = posix::NativePath(path);
  if (absolute.empty() || absolute.front() != '/') {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr) {
      reason = path + ": " + std::strerror(errno);
      return false;
    }
    absolute = std::string(here) + "/" + absolute;
  }
  std::deque<std::string> rest;
  PutInFront(rest, absolute);
  std::deque<std::string> reached;
  std::vector<Step> steps;
  const int fd = Walk(std::move(rest), reached, steps, reason);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) return false;
  board.handle = fd;
  board.path = Shown(reached);
  board.owner = info.st_uid;
  board.device = info.st_dev;
  board.inode = info.st_ino;
  board.swappable = Swappable(steps, info.st_uid);
  return true;
}

std::string BoardChanged(const BoardDirectory& board) {
  struct stat held {};
  if (fstat(BoardFd(board), &held) != 0 || held.st_nlink == 0) return board.path + " was removed";
  if (held.st_uid != board.owner) {
    return board.path + " is owned by " + posix::NameOf(held.st_uid) + " now, not by " +
           posix::NameOf(board.owner);
  }
  struct stat there {};
  if (stat(board.path.c_str(), &there) != 0 || there.st_dev != board.device ||
      there.st_ino != board.inode) {
    return board.path + " is no longer the directory that was served (moved, or replaced)";
  }
  return "";
}

bool HoldWatcherLock(const BoardDirectory& board, bool& held) {
  // A byte of TALLY.CFG, as the Windows watcher locks, and another than the runs' own: a file
  // server carries it between machines, and it keeps no run waiting (a lock of the whole file
  // would, where a file server turns it into a lock of every byte).
  held = false;
  const int fd =
      openat(BoardFd(board), "TALLY.CFG", O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return true;  // a byte is locked only through a handle that may write
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return true;
  }
  struct flock range = posix::ByteRange(F_WRLCK, kWatcherByte);
  if (fcntl(fd, F_OFD_SETLK, &range) == 0) {
    held = true;
    return true;  // the descriptor stays open for as long as the process lives
  }
  const bool another = errno == EAGAIN || errno == EACCES;
  close(fd);
  return !another;
}

DirectoryEntry LookAt(const BoardDirectory& board, const std::string& name) {
  struct stat info {};
  if (fstatat(BoardFd(board), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return {S_ISREG(info.st_mode) ? EntryKind::kRegularFile : EntryKind::kOther,
          static_cast<std::uint64_t>(info.st_ino)};
}

bool OpenListing(const BoardDirectory& board, NameListing& listing) {
  // A descriptor of its own, whose place in the directory is this listing's alone.
  const int fd = openat(BoardFd(board), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* stream = fdopendir(fd);
  if (stream == nullptr) {
    close(fd);
    return false;
  }
  listing.handle = reinterpret_cast<std::intptr_t>(stream);
  return true;
}

bool NextName(NameListing& listing, std::string& name) {
  DIR* stream = reinterpret_cast<DIR*>(listing.handle);
  while (const dirent* entry = stream != nullptr ? readdir(stream) : nullptr) {
    name = entry->d_name;
    if (name != "." && name != "..") return true;
  }
  return false;
}

void CloseListing(NameListing& listing) {
  if (listing.handle != -1) closedir(reinterpret_cast<DIR*>(listing.handle));
  listing.handle = -1;
}

Error RenameInDirectory(const BoardDirectory& board, const std::string& from,
                        const std::string& to) {
  const int fd = BoardFd(board);
  if (renameat2(fd, from.c_str(), fd, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno == EEXIST) return OwnError(ErrorKind::kAlreadyExists, "renameat2", to);
  if (errno != EINVAL && errno != ENOSYS) return SystemError(errno, "renameat2", from);
  // A drive that cannot promise not to replace (some FUSE drivers): the new name is the
  // watcher's own, unforeseeable, and looked at first.
  struct stat info {};
  if (fstatat(fd, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    return OwnError(ErrorKind::kAlreadyExists, "fstatat", to);
  }
  return SystemError(renameat(fd, from.c_str(), fd, to.c_str()) == 0 ? 0 : errno, "renameat", from);
}

int RemoveFileInDirectory(const BoardDirectory& board, const std::string& name) {
  struct stat info {};
  if (fstatat(BoardFd(board), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return EISDIR;
  return unlinkat(BoardFd(board), name.c_str(), 0) == 0 ? 0 : errno;
}

}  // namespace tally::platform
