// The rest of what tally-watch asks of a POSIX system: its arguments and paths, the account it
// takes, the programs it trusts, the change notification it waits on, a number nobody can
// foresee, and a report that never blocks.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/posix_files.h"
#include "platform/stop_posix.h"
#include "platform/watch.h"

namespace tally::platform {

namespace {

// The account database's entry: name, uid, primary group and home, copied out.
struct AccountEntry {
  bool found = false;
  std::string name;
  uid_t user = 0;
  gid_t group = 0;
  std::string home;
};

AccountEntry EntryOf(const passwd* entry) {
  if (entry == nullptr) return {};
  return {true, entry->pw_name, entry->pw_uid, entry->pw_gid, entry->pw_dir};
}

// The account's groups as the system gives them at a login: its primary group and those the
// group database names it in.
std::vector<gid_t> GroupsOf(const AccountEntry& entry) {
  int count = 32;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  while (getgrouplist(entry.name.c_str(), entry.group, groups.data(), &count) < 0) {
    count = std::max<int>(count, static_cast<int>(groups.size()) * 2);
    groups.resize(static_cast<std::size_t>(count));
  }
  groups.resize(static_cast<std::size_t>(count));
  return groups;
}

// Why the account may not be served with the groups the account database gives it: root's
// group among them, which would let a run change what only root may; "" otherwise.
std::string RootsGroup(const AccountEntry& entry) {
  const std::string who = entry.name + " (uid " + std::to_string(entry.user) + ")";
  const std::string fix =
      "; tally-watch never serves with root's group: give the account a group"
      " of its own, or name another with --as";
  if (entry.group == 0) {
    return "the account database gives " + who + " root's group (gid 0) as its primary group" + fix;
  }
  for (const gid_t group : GroupsOf(entry)) {
    if (group == 0) return "the group database puts " + who + " in root's group (gid 0)" + fix;
  }
  return "";
}

// initgroups, setgid, setuid, in that order, and then no way back to root, nor root's group.
bool Become(const AccountEntry& entry) {
  if (initgroups(entry.name.c_str(), entry.group) != 0 || setgid(entry.group) != 0 ||
      setuid(entry.user) != 0) {
    return false;
  }
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(0, getgroups(0, nullptr))));
  groups.resize(static_cast<std::size_t>(
      std::max(0, getgroups(static_cast<int>(groups.size()), groups.data()))));
  for (const gid_t group : groups) {
    if (group == 0) return false;
  }
  return getuid() == entry.user && geteuid() == entry.user && getgid() == entry.group &&
         getegid() == entry.group && setuid(0) != 0 && setgid(0) != 0;
}

}  // namespace

std::vector<std::string> WatcherArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::string ResolvedPath(std::string_view path) {
  char resolved[PATH_MAX];
  return realpath(std::string(path).c_str(), resolved) != nullptr ? resolved : "";
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string OwnDirectory() {
  const std::string self = ResolvedPath("/proc/self/exe");
  return self.substr(0, self.rfind('/'));
}

std::string FoundOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view directory = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
    // An empty entry, or a relative one, would mean a directory that changes with the current
    // one: never that.
    if (directory.empty() || directory.front() != '/') continue;
    const std::string candidate = std::string(directory) + "/" + std::string(name);
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return ResolvedPath(candidate);
    }
  }
  return "";
}

std::string ExecutableName(std::string_view base) { return std::string(base); }

bool TakeAccount(const BoardDirectory& board, const std::string& named, WatchAccount& account,
                 std::string& reason) {
  if (geteuid() != 0) {
    const AccountEntry self = EntryOf(getpwuid(geteuid()));
    account = {geteuid(), self.found ? self.name : std::to_string(geteuid()),
               self.home.empty() ? "/" : self.home};
    if (!named.empty() && named != account.name) {
      reason = "only root can serve a board as another account";
      return false;
    }
    return true;
  }
  AccountEntry entry;
  if (!named.empty()) {
    entry = EntryOf(getpwnam(named.c_str()));
    if (!entry.found) {
      reason = "there is no account " + named;
      return false;
    }
  } else {
    // The owner of the directory that was opened, named by the system's own lookup of its id.
    entry = EntryOf(getpwuid(board.owner));
    if (board.owner == 0) {
      reason = board.path +
               " is owned by root; name the account the DOS emulator runs as with"
               " --as ACCOUNT";
      return false;
    }
    if (!entry.found) {
      reason = board.path + " is owned by uid " + std::to_string(board.owner) +
               ", which has no account; name the emulator's account with --as ACCOUNT";
      return false;
    }
    if (!board.swappable.empty()) {
      reason = board.path + " would be served as its owner, " + entry.name + ", but " +
               board.swappable +
               ", so another account could put another directory there; give the board's own"
               " path, through directories that only root and " +
               entry.name + " may change, or name the account with --as";
      return false;
    }
  }
  if (entry.user == 0) {
    reason = "tally-watch does not serve a board as root; name the emulator's account with --as";
    return false;
  }
  if (reason = RootsGroup(entry); !reason.empty()) return false;
  if (!Become(entry)) {
    reason = "could not become " + entry.name + " (" + std::strerror(errno) + ")";
    return false;
  }
  // The directory opened as root is the one served as the account.
  if (reason = BoardChanged(board); !reason.empty()) return false;
  account = {entry.user, entry.name, entry.home.empty() ? "/" : entry.home};
  return true;
}

bool IsTrustedProgram(const std::string& path, const WatchAccount& account, std::string& reason) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      access(path.c_str(), X_OK) != 0) {
    reason = path + " is not an executable file";
    return false;
  }
  std::string unsafe = posix::ChangeableByOthers(info, account.user, false);
  std::string at = path;
  bool entryIsTheirs = info.st_uid == 0 || info.st_uid == account.user;
  // Every directory above it, up to the root.
  while (unsafe.empty() && at.size() > 1) {
    at = at.substr(0, std::max<std::size_t>(at.rfind('/'), 1));
    if (lstat(at.c_str(), &info) != 0) {
      unsafe = std::string("cannot be looked at (") + std::strerror(errno) + ")";
      break;
    }
    unsafe = posix::ChangeableByOthers(info, account.user, entryIsTheirs);
    entryIsTheirs = info.st_uid == 0 || info.st_uid == account.user;
  }
  if (unsafe.empty()) return true;
  reason = at == path ? path + " " + unsafe : path + " lies in " + at + ", which " + unsafe;
  reason += ", so another account could change what runs";
  return false;
}

int StartWatching(const BoardDirectory& board, DirectoryWatch& watch) {
  const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return errno;
  // The directory that was opened, through its descriptor, not what stands at its path now.
  const std::string held = "/proc/self/fd/" + std::to_string(board.handle);
  if (inotify_add_watch(fd, held.c_str(),
                        IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF |
                            IN_MOVE_SELF | IN_ONLYDIR) < 0) {
    const int error = errno;
    close(fd);
    return error;
  }
  watch.handle = fd;
  return 0;
}

DirectoryChanges WaitForChanges(DirectoryWatch& watch, int timeoutMs) {
  DirectoryChanges changes;
  // Without a watch (none could be had) this only waits: the caller looks for itself.
  pollfd ready[2] = {{posix::StopWakeFd(), POLLIN, 0}, {static_cast<int>(watch.handle), POLLIN, 0}};
  if (StopRequested() || poll(ready, 2, timeoutMs) <= 0 || (ready[1].revents & POLLIN) == 0) {
    return changes;  // a time-out, a signal or a stop: the caller looks again
  }
  // At most this much at a time, and so many names: a directory written without a pause
  // neither holds the watcher here nor grows what it keeps; past that it looks at everything.
  alignas(inotify_event) char events[4096];
  constexpr int kMostReads = 16;
  constexpr std::size_t kMostNames = 1024;
  int reads = 0;
  for (ssize_t got; reads++ < kMostReads && (got = read(ready[1].fd, events, sizeof events)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      changes.ended =
          changes.ended || (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0;
      changes.lost = changes.lost || (event->mask & IN_Q_OVERFLOW) != 0;
      if (event->len > 0) {
        // Names of one kind only are of use, and a directory holds each once: the same name
        // written over and over is kept once.
        const std::string name(event->name, strnlen(event->name, event->len));
        if (changes.names.empty() || changes.names.back() != name) changes.names.push_back(name);
        if (changes.names.size() > kMostNames) {
          changes.lost = true;
          changes.names.clear();
        }
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return changes;
}

std::uint64_t UnforeseeableNumber() {
  std::uint64_t number = 0;
  if (getrandom(&number, sizeof number, 0) != static_cast<ssize_t>(sizeof number)) {
    number ^= static_cast<std::uint64_t>(MonotonicMs()) * 0x9E3779B97F4A7C15ULL ^
              static_cast<std::uint64_t>(getpid());
  }
  return number;
}

bool WriteReport(bool toError, std::string_view text) {
  const int fd = toError ? STDERR_FILENO : STDOUT_FILENO;
  // A pipe or a socket that is full would hold the watcher up: the line is dropped instead.
  pollfd ready{fd, POLLOUT, 0};
  if (poll(&ready, 1, 0) != 1 || (ready.revents & POLLOUT) == 0) return false;
  const int flags = fcntl(fd, F_GETFL);
  struct stat info {};
  const bool stream = fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
  if (stream && flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  while (!text.empty()) {
    const ssize_t wrote = write(fd, text.data(), text.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

void FinishReports() {}  // each line was written, or dropped, as it came

}  // namespace tally::platform
