#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/file_system.h"
#include "platform/posix_files.h"
#include "platform/run_lock.h"
#include "platform/watch.h"

namespace tally::platform {

namespace {

// A run's output past this is dropped from the front: the report needs its last lines only.
constexpr std::size_t kOutputKept = 64 * 1024;

// After a stop request, how long a run may go on before it is asked to stop, and then before
// it is made to.
constexpr long long kStopGraceMs = 30 * 1000;
constexpr long long kKillAfterMs = kStopGraceMs + 5 * 1000;

// Written by the stop signals' handler: the flag, and a byte that wakes a poll.
volatile sig_atomic_t stopRequested = 0;
int stopPipe[2] = {-1, -1};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::string NameOf(uid_t user) {
  if (const passwd* entry = getpwuid(user); entry != nullptr) return entry->pw_name;
  return std::to_string(user);
}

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

// initgroups, setgid, setuid, in that order, and then no way back to root.
bool Become(const AccountEntry& entry) {
  if (initgroups(entry.name.c_str(), entry.group) != 0 || setgid(entry.group) != 0 ||
      setuid(entry.user) != 0) {
    return false;
  }
  return getuid() == entry.user && geteuid() == entry.user && getgid() == entry.group &&
         getegid() == entry.group && setuid(0) != 0;
}

// Whether another account than root and `user` may change what the status describes.
std::string Unsafe(const struct stat& info, uid_t user, bool entryIsTheirs) {
  if (info.st_uid != 0 && info.st_uid != user) return "is owned by " + NameOf(info.st_uid);
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return "";
  // A sticky directory such as /tmp: only an entry's owner can rename or remove it.
  if (S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0 && entryIsTheirs) return "";
  return "may be written by other accounts";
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

bool TakeAccount(const std::string& directory, const std::string& named, WatchAccount& account,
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
    struct stat info {};
    if (stat(directory.c_str(), &info) != 0) {
      reason = directory + ": " + std::strerror(errno);
      return false;
    }
    entry = EntryOf(getpwuid(info.st_uid));
    if (info.st_uid == 0) {
      reason = directory +
               " is owned by root; name the account the DOS emulator runs as with"
               " --as ACCOUNT";
      return false;
    }
    if (!entry.found) {
      reason = directory + " is owned by uid " + std::to_string(info.st_uid) +
               ", which has no account; name the emulator's account with --as ACCOUNT";
      return false;
    }
  }
  if (entry.user == 0) {
    reason = "tally-watch does not serve a board as root; name the emulator's account with --as";
    return false;
  }
  if (!Become(entry)) {
    reason = "could not become " + entry.name + " (" + std::strerror(errno) + ")";
    return false;
  }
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
  std::string unsafe = Unsafe(info, account.user, false);
  std::string at = path;
  bool entryIsTheirs = info.st_uid == 0 || info.st_uid == account.user;
  // Every directory above it, up to the root.
  while (unsafe.empty() && at.size() > 1) {
    at = at.substr(0, std::max<std::size_t>(at.rfind('/'), 1));
    if (lstat(at.c_str(), &info) != 0) {
      unsafe = std::string("cannot be looked at (") + std::strerror(errno) + ")";
      break;
    }
    unsafe = Unsafe(info, account.user, entryIsTheirs);
    entryIsTheirs = info.st_uid == 0 || info.st_uid == account.user;
  }
  if (unsafe.empty()) return true;
  reason = at == path ? path + " " + unsafe : path + " lies in " + at + ", which " + unsafe;
  reason += ", so another account could change what runs";
  return false;
}

bool HoldWatcherLock(const std::string& directory, bool& held) {
  // A byte of TALLY.CFG, as the Windows watcher locks, and another than the runs' own: a file
  // server carries it between machines, and it keeps no run waiting (a lock of the whole file
  // would, where a file server turns it into a lock of every byte).
  held = false;
  const std::string path = directory + "/TALLY.CFG";
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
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

DirectoryEntry LookAt(const std::string& directory, const std::string& name) {
  const Descriptor fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || fstatat(fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return {S_ISREG(info.st_mode) ? EntryKind::kRegularFile : EntryKind::kOther,
          static_cast<std::uint64_t>(info.st_ino)};
}

std::vector<std::string> ListNames(const std::string& directory) {
  std::vector<std::string> names;
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    close(fd);
    return names;
  }
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(listing);
  return names;
}

int StartWatching(const std::string& directory, DirectoryWatch& watch) {
  const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return errno;
  if (inotify_add_watch(fd, directory.c_str(),
                        IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF |
                            IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW) < 0) {
    const int error = errno;
    close(fd);
    return error;
  }
  watch.handle = fd;
  return 0;
}

DirectoryChanges WaitForChanges(DirectoryWatch& watch, int timeoutMs) {
  DirectoryChanges changes;
  pollfd ready[2] = {{static_cast<int>(watch.handle), POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
  if (stopRequested != 0 || poll(ready, stopPipe[0] >= 0 ? 2 : 1, timeoutMs) <= 0) {
    return changes;  // a time-out, a signal or a stop: the caller looks again
  }
  // At most this much at a time, and so many names: a directory written without a pause
  // neither holds the watcher here nor grows what it keeps; past that it looks at everything.
  alignas(inotify_event) char events[4096];
  constexpr int kMostReads = 16;
  constexpr std::size_t kMostNames = 1024;
  int reads = 0;
  for (ssize_t got; reads++ < kMostReads && (got = read(ready[0].fd, events, sizeof events)) > 0;) {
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

int RenameInDirectory(const std::string& directory, const std::string& from,
                      const std::string& to) {
  const Descriptor fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  if (renameat2(fd.get(), from.c_str(), fd.get(), to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST) return kAlreadyExists;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A drive that cannot promise not to replace (some FUSE drivers): the new name is the
  // watcher's own, unforeseeable, and looked at first.
  struct stat info {};
  if (fstatat(fd.get(), to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return kAlreadyExists;
  return renameat(fd.get(), from.c_str(), fd.get(), to.c_str()) == 0 ? 0 : errno;
}

int RemoveFileInDirectory(const std::string& directory, const std::string& name) {
  const Descriptor fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  struct stat info {};
  if (fstatat(fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return EISDIR;
  return unlinkat(fd.get(), name.c_str(), 0) == 0 ? 0 : errno;
}

std::uint64_t UnforeseeableNumber() {
  std::uint64_t number = 0;
  if (getrandom(&number, sizeof number, 0) != static_cast<ssize_t>(sizeof number)) {
    number ^= static_cast<std::uint64_t>(NowMs()) * 0x9E3779B97F4A7C15ULL ^
              static_cast<std::uint64_t>(getpid());
  }
  return number;
}

namespace {

// The runs' environment: what a run needs, and nothing the watcher was given besides.
std::vector<std::string> RunEnvironment(const std::string& home) {
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "HOME=" + home};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry = *variable;
    if (entry.starts_with("TZ=") || entry.starts_with("LANG=") || entry.starts_with("LANGUAGE=") ||
        entry.starts_with("LC_")) {
      environment.emplace_back(entry);
    }
  }
  return environment;
}

// In the child, before the program: the descriptors, the directory, then the program; a
// failure's error number goes back through `report`.
[[noreturn]] void StartChild(pid_t watcher, int output, int report, const std::string& directory,
                             char** argv, char** envp) {
  setsid();  // no controlling terminal: tally writes its console text to standard error
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != watcher) _exit(127);  // the watcher ended before the line above
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  const int nothing = open("/dev/null", O_RDONLY | O_NOCTTY);
  if (nothing < 0 || dup2(nothing, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
      dup2(output, STDERR_FILENO) < 0 || dup2(report, 3) < 0 ||
      fcntl(3, F_SETFD, FD_CLOEXEC) != 0 || chdir(directory.c_str()) != 0) {
    const int error = errno;
    (void)!write(3, &error, sizeof error);
    _exit(127);
  }
  // No descriptor of the watcher's reaches the program, whatever it inherited itself.
  if (close_range(4, ~0U, 0) != 0) {
    const long most = sysconf(_SC_OPEN_MAX);
    for (int fd = 4; fd < (most > 0 && most < 65536 ? most : 65536); ++fd) close(fd);
  }
  execve(argv[0], argv, envp);
  const int error = errno;
  (void)!write(3, &error, sizeof error);
  _exit(127);
}

// Reads the run's output to its end, asking the run to stop once a stop request has waited
// long enough.
void ReadOutput(int from, pid_t child, std::string& output) {
  long long stopAt = -1;
  int signalled = 0;
  for (;;) {
    if (stopRequested != 0 && stopAt < 0) stopAt = NowMs();
    int timeout = -1;
    if (stopAt >= 0) {
      const long long waited = NowMs() - stopAt;
      if (waited >= kStopGraceMs && signalled == 0) signalled = (kill(-child, SIGTERM), 1);
      if (waited >= kKillAfterMs && signalled == 1) signalled = (kill(-child, SIGKILL), 2);
      timeout = signalled == 2 ? 1000 : static_cast<int>(kStopGraceMs / 10);
    }
    pollfd ready[2] = {{from, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
    const int count = stopAt < 0 && stopPipe[0] >= 0 ? 2 : 1;
    if (poll(ready, count, timeout) < 0 && errno != EINTR) return;
    if (count == 2 && (ready[1].revents & POLLIN) != 0) continue;
    if ((ready[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char bytes[4096];
    const ssize_t got = read(from, bytes, sizeof bytes);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return;
    output.append(bytes, static_cast<std::size_t>(got));
    if (output.size() > 2 * kOutputKept) output.erase(0, output.size() - kOutputKept);
  }
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& directory, const std::string& home) {
  ProgramRun run;
  int output[2];
  int report[2];
  if (pipe2(output, O_CLOEXEC) != 0) {
    run.startError = errno;
    return run;
  }
  if (pipe2(report, O_CLOEXEC) != 0) {
    run.startError = errno;
    close(output[0]);
    close(output[1]);
    return run;
  }
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = RunEnvironment(home);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const pid_t watcher = getpid();
  const pid_t child = fork();
  if (child == 0) StartChild(watcher, output[1], report[1], directory, argv.data(), envp.data());
  const int forkError = errno;
  close(output[1]);
  close(report[1]);
  if (child < 0) {
    close(output[0]);
    close(report[0]);
    run.startError = forkError;
    return run;
  }
  ReadOutput(output[0], child, run.output);
  close(output[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got = 0;
  while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    run.startError = error;
    return run;
  }
  run.started = true;
  run.signalled = WIFSIGNALED(status);
  run.code = run.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
  return run;
}

std::string SignalName(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation : "an unknown signal";
}

void CatchStopSignals() {
  if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) stopPipe[0] = stopPipe[1] = -1;
  struct sigaction stop {};
  stop.sa_handler = [](int) {
    const int saved = errno;
    stopRequested = 1;
    if (stopPipe[1] >= 0) (void)!write(stopPipe[1], "", 1);
    errno = saved;
  };
  sigemptyset(&stop.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &stop, nullptr);
  // A report that nobody reads any more is said so, not a reason to end.
  signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() { return stopRequested != 0; }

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

}  // namespace tally::platform
