/*
 * Does the watcher's work with Linux calls: inotify tells of changes in the directory, a lock on
 * one byte of TALLY.CFG keeps a second watcher out, and a forked child runs the program while the
 * parent reads its output from a pipe. StartWatching puts the inotify descriptor into the
 * DirectoryWatch that WaitForChange then polls, so it has to succeed first. AccountForRuns settles
 * the account in the parent; RunProgram has BecomeAccount take it on in the child, so the watcher
 * keeps its own rights.
 */
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix_files.h"
#include "platform/run_lock.h"
#include "platform/watch.h"

namespace tally::platform {

namespace {

// A run's output past this is dropped from the front: the report needs its last lines only.
constexpr std::size_t kOutputKept = 64 * 1024;

// Closes the descriptor on every way out of a function. A returned `errno` is read before the
// destructor runs, so the close cannot change it. Copying is off because two owners would close
// the same number twice.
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

// A user without an entry in the account database, such as the owner of files brought from another
// machine, is named by number: 1234 gives "1234".
std::string AccountName(uid_t user) {
  if (const passwd* entry = getpwuid(user); entry != nullptr) return entry->pw_name;
  return std::to_string(user);
}

// In the child, before the program: the account, then no way back.
bool BecomeAccount(const RunAccount& account) {
  if (!account.change) return true;
  const passwd* entry = getpwuid(account.user);
  // The account's further groups are taken on only where the group is its primary one. For a
  // directory with another group, or an owner without an entry, the run gets that single group and
  // none of root's.
  const bool groups = entry != nullptr && entry->pw_gid == account.group
                          ? initgroups(entry->pw_name, account.group) == 0
                          : setgroups(1, &account.group) == 0;
  // The user goes last: once root is given up, the groups can no longer be changed. As root,
  // setuid sets the real, effective and saved user, so the program cannot switch back.
  return groups && setgid(account.group) == 0 && setuid(account.user) == 0 &&
         getuid() == account.user && geteuid() == account.user;
}

}  // namespace

std::vector<std::string> WatcherArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::string ResolvedPath(std::string_view path) {
  char resolved[PATH_MAX];
  return realpath(std::string(path).c_str(), resolved) != nullptr ? resolved : "";
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  // stat follows links, so a link to a program counts. The test for a regular file is needed
  // because a directory's execute bit means something else: that it may be entered.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  // lstat describes the link itself, so a link to a regular file gives false here.
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string OwnDirectory() {
  const std::string self = ResolvedPath("/proc/self/exe");
  return self.substr(0, self.rfind('/'));
}

std::string FoundOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  // The fallback list is for a PATH that is not set; one that is set but empty finds nothing.
  std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view directory = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
    // An empty entry, or a relative one, would mean a directory that changes with the current
    // one: never that.
    if (directory.empty() || directory.front() != '/') continue;
    const std::string candidate = std::string(directory) + "/" + std::string(name);
    if (IsExecutableFile(candidate)) return ResolvedPath(candidate);
  }
  return "";
}

std::string ExecutableName(std::string_view base) { return std::string(base); }

bool HoldWatcherLock(const std::string& directory, bool& held) {
  // A byte of TALLY.CFG, as the Windows watcher locks, and another than the runs' own: a file
  // server carries it between machines, and it keeps no run waiting (a lock of the whole file
  // would, where a file server turns it into a lock of every byte).
  held = false;
  const std::string path = directory + "/TALLY.CFG";
  // O_CLOEXEC matters for the lock: a run that inherited the descriptor would go on holding it
  // after the watcher had ended.
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return true;  // a byte is locked only through a handle that may write
  struct flock range = posix::ByteRange(F_WRLCK, kWatcherByte);
  // This lock belongs to the open file, not to the process, so closing another descriptor of
  // TALLY.CFG in this process does not drop it. The call does not wait.
  if (fcntl(fd, F_OFD_SETLK, &range) == 0) {
    held = true;
    return true;  // the descriptor stays open for as long as the process lives
  }
  // These two errors mean that the byte is taken. Others, such as from a file system without
  // locks, let the watcher go on with `held` false.
  const bool another = errno == EAGAIN || errno == EACCES;
  close(fd);
  return !another;
}

std::vector<DirectoryEntry> ListDirectory(const std::string& directory) {
  std::vector<DirectoryEntry> entries;
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return entries;
  // From here the listing owns the descriptor and closedir closes it; it is closed by hand only
  // where fdopendir fails.
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    close(fd);
    return entries;
  }
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    // An entry that goes away between readdir and this call is still listed, as no regular file
    // and with identity 0.
    const bool known = fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0;
    entries.push_back({name, known && S_ISREG(info.st_mode),
                       known ? static_cast<std::uint64_t>(info.st_ino) : 0});
  }
  closedir(listing);
  return entries;
}

int StartWatching(const std::string& directory, DirectoryWatch& watch) {
  // Non-blocking, because WaitForChange reads until nothing is left, and its last read would
  // otherwise hang.
  const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return errno;
  if (inotify_add_watch(fd, directory.c_str(),
                        IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF |
                            IN_MOVE_SELF | IN_ONLYDIR) < 0) {
    const int error = errno;
    close(fd);
    return error;
  }
  watch.handle = fd;
  return 0;
}

bool WaitForChange(DirectoryWatch& watch, int timeoutMs) {
  pollfd ready{static_cast<int>(watch.handle), POLLIN, 0};
  if (poll(&ready, 1, timeoutMs) <= 0) return true;  // a time-out, or a signal: look again
  alignas(inotify_event) char events[4096];
  bool ended = false;
  // Takes all queued events at once, so that a burst of changes ends one wait and not many.
  for (ssize_t got; (got = read(ready.fd, events, sizeof events)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      // The directory was deleted or moved, or the kernel dropped the watch, as it does when the
      // drive is unmounted.
      ended = ended || (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0;
      // Events differ in length: a header of 16 bytes, then `len` bytes of padded name. With a
      // `len` of 16, the next one starts 32 bytes on.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return !ended;
}

int RenameInDirectory(const std::string& directory, const std::string& from,
                      const std::string& to) {
  const Descriptor fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  if (renameat2(fd.get(), from.c_str(), fd.get(), to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only these two say that the flag or the call is not supported; any other error, EEXIST for a
  // taken name among them, is the answer.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A drive that cannot promise not to replace (some FUSE drivers): the new name is the
  // watcher's own, unforeseeable, and looked at first.
  struct stat info {};
  if (fstatat(fd.get(), to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(fd.get(), from.c_str(), fd.get(), to.c_str()) == 0 ? 0 : errno;
}

int RemoveFileInDirectory(const std::string& directory, const std::string& name) {
  const Descriptor fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  struct stat info {};
  if (fstatat(fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  // EISDIR stands for anything that is left alone, not for directories only.
  if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return EISDIR;
  return unlinkat(fd.get(), name.c_str(), 0) == 0 ? 0 : errno;
}

bool AccountForRuns(const std::string& directory, const std::string& named, RunAccount& account,
                    std::string& reason) {
  account = {};
  // Without root there is no changing accounts: `change` stays false, and a name is accepted only
  // where it is the process's own.
  if (geteuid() != 0) {
    account.name = AccountName(geteuid());
    if (!named.empty() && named != account.name) {
      reason = "only root can run tally as another account";
      return false;
    }
    return true;
  }
  if (!named.empty()) {
    const passwd* entry = getpwnam(named.c_str());
    if (entry == nullptr) {
      reason = "there is no account " + named;
      return false;
    }
    account.user = entry->pw_uid;
    account.group = entry->pw_gid;
  } else {
    struct stat info {};
    if (stat(directory.c_str(), &info) != 0) {
      reason = std::strerror(errno);
      return false;
    }
    account.user = info.st_uid;
    account.group = info.st_gid;
  }
  // Root with group 0 needs no change. A directory of user 0 and group 50 does, for the sake of
  // its group.
  account.change = account.user != 0 || account.group != 0;
  account.name = AccountName(account.user);
  return true;
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& directory, const RunAccount& account) {
  ProgramRun run;
  int output[2];
  // Both ends close when the program starts; just the copies that dup2 makes as descriptors 1 and
  // 2 stay open in it.
  if (pipe2(output, O_CLOEXEC) != 0) return run;
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into `words`, which must not change until execv has used them.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // A session of its own: no controlling terminal, so that tally writes its console text to
    // standard error, which the watcher reads, and never to the sysop's terminal.
    setsid();
    // An ignored signal stays ignored across execv, so the default is put back for the program.
    signal(SIGPIPE, SIG_DFL);
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing < 0 || dup2(nothing, STDIN_FILENO) < 0 || dup2(output[1], STDOUT_FILENO) < 0 ||
        dup2(output[1], STDERR_FILENO) < 0 || chdir(directory.c_str()) != 0 ||
        !BecomeAccount(account)) {
      // _exit skips the exit handlers and buffered output copied from the parent. A failed set-up
      // or execv thus shows as exit code 127; -1 is what a failed pipe or fork leaves.
      _exit(127);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // While the parent held this end, the read below would never see the end of the output.
  close(output[1]);
  if (child < 0) {
    close(output[0]);
    return run;
  }
  char bytes[4096];
  for (ssize_t got; (got = read(output[0], bytes, sizeof bytes)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    run.output.append(bytes, static_cast<std::size_t>(got));
    // Cuts only past 128 KiB, and then to the last 64 KiB, so that the text is not moved at each
    // read: 131100 bytes lose their first 65564.
    if (run.output.size() > 2 * kOutputKept) run.output.erase(0, run.output.size() - kOutputKept);
  }
  close(output[0]);
  int status = 0;
  // Waiting comes after reading: a program with more output than the pipe holds would stand still,
  // and the wait with it.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  // As shells count it: a run killed by signal 9 gives 137.
  if (WIFSIGNALED(status)) run.exitCode = 128 + WTERMSIG(status);
  return run;
}

void EndOnStopSignals() {
  struct sigaction stop {};
  // _exit may be called in a signal handler, exit may not. A run does not inherit the handler,
  // since execv puts handled signals back to their default.
  stop.sa_handler = [](int) { _exit(0); };
  sigemptyset(&stop.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &stop, nullptr);
}

std::uint64_t ProcessNumber() { return static_cast<std::uint64_t>(getpid()); }

}  // namespace tally::platform
