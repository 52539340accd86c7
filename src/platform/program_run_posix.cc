// The watcher's runs on POSIX: each in a session of its own, waited for by its own process's
// end (never by its output's), and nothing it started left after it; and the stop signals,
// whose grace runs from the moment they came.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/clock.h"
#include "platform/posix_files.h"
#include "platform/stop_posix.h"
#include "platform/watch.h"

namespace tally::platform {

namespace {

// After a stop request, how long a run may go on before it is asked to stop, and then before
// it is made to.
constexpr long long kStopGraceMs = 30 * 1000;
constexpr long long kKillAfterMs = kStopGraceMs + 5 * 1000;

// Written by the signal handlers: whether and when a stop was asked for, and bytes that wake a
// poll, one pipe for stops and one for a child's end.
volatile sig_atomic_t stopRequested = 0;
std::atomic<long long> stopAskedAtMs{-1};
static_assert(std::atomic<long long>::is_always_lock_free, "the handler writes it");
int stopPipe[2] = {-1, -1};
int childPipe[2] = {-1, -1};

void Wake(int fd) {
  if (fd >= 0) (void)!write(fd, "", 1);
}

void Drain(int fd) {
  char bytes[64];
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
}

// Once a process: the processes a run leaves when its parent ends come to the watcher, which
// can then end them, and a child's end wakes the wait for it.
void PrepareForRuns() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  if (pipe2(childPipe, O_CLOEXEC | O_NONBLOCK) != 0) childPipe[0] = childPipe[1] = -1;
  struct sigaction ended {};
  ended.sa_handler = [](int) {
    const int saved = errno;
    Wake(childPipe[1]);
    errno = saved;
  };
  ended.sa_flags = SA_NOCLDSTOP | SA_RESTART;
  sigemptyset(&ended.sa_mask);
  sigaction(SIGCHLD, &ended, nullptr);
}

// The processes below this one now: its children, theirs and so on, as /proc has them.
std::vector<pid_t> Descendants() {
  std::multimap<pid_t, pid_t> children;
  if (DIR* proc = opendir("/proc"); proc != nullptr) {
    while (const dirent* entry = readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
      if (pid <= 0) continue;
      const std::string stat =
          posix::SystemFileText(("/proc/" + std::to_string(pid) + "/stat").c_str());
      // "pid (name) state parent ...": the name may hold anything, up to its last ')'.
      const std::size_t close = stat.rfind(')');
      if (close == std::string::npos || close + 4 >= stat.size()) continue;
      children.emplace(static_cast<pid_t>(std::atoi(stat.c_str() + close + 4)), pid);
    }
    closedir(proc);
  }
  std::vector<pid_t> below = {getpid()};
  for (std::size_t at = 0; at < below.size(); ++at) {
    const auto [first, last] = children.equal_range(below[at]);
    for (auto child = first; child != last; ++child) below.push_back(child->second);
  }
  below.erase(below.begin());
  return below;
}

void ReapAll() {
  int status = 0;
  while (waitpid(-1, &status, WNOHANG) > 0) {
  }
}

// Signals the run's process group and every process below the watcher (one in a session of
// its own too), while its own process has not been waited for.
void SignalRun(pid_t child, int signal) {
  kill(-child, signal);
  for (const pid_t pid : Descendants()) kill(pid, signal);
}

// After a run's own process has ended: every process it left is ended too, until none is left
// (one may fork while it is being ended).
void EndLeftovers() {
  for (int round = 0; round < 100; ++round) {
    ReapAll();
    const std::vector<pid_t> left = Descendants();
    if (left.empty()) return;
    for (const pid_t pid : left) kill(pid, SIGKILL);
    timespec moment{0, 10 * 1000 * 1000};
    nanosleep(&moment, nullptr);
  }
}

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

// In the child, before the program: the directory, the descriptors, then the program; a
// failure's error number goes back through `report`.
[[noreturn]] void StartChild(pid_t watcher, int board, int output, int report, char** argv,
                             char** envp) {
  setsid();  // no controlling terminal: tally writes its console text to standard error
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != watcher) _exit(127);  // the watcher ended before the line above
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  // The board first, while its descriptor is not yet one of those below: the directory that was
  // opened, whatever stands at its path now.
  const int changed = fchdir(board);
  const int nothing = open("/dev/null", O_RDONLY | O_NOCTTY);
  if (nothing < 0 || dup2(nothing, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
      dup2(output, STDERR_FILENO) < 0 || dup2(report, 3) < 0 ||
      fcntl(3, F_SETFD, FD_CLOEXEC) != 0 || changed != 0) {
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

void Keep(std::string& output, const char* bytes, ssize_t got) {
  output.append(bytes, static_cast<std::size_t>(got));
  if (output.size() > 2 * kRunOutputKept) output.erase(0, output.size() - kRunOutputKept);
}

// Waits for the child's own end, reading its output meanwhile for as long as it comes; a stop
// request asks it to stop once it has waited long enough, and then makes it. The status.
int AwaitChild(pid_t child, int output, std::string& kept) {
  bool reading = true;
  int signalled = 0;
  for (;;) {
    int status = 0;
    for (pid_t ended; (ended = waitpid(-1, &status, WNOHANG)) > 0;) {
      if (ended == child) return status;
    }
    const long long asked = stopAskedAtMs.load();
    int timeout = -1;
    if (asked >= 0) {
      const long long waited = MonotonicMs() - asked;
      if (waited >= kStopGraceMs && signalled == 0) signalled = (SignalRun(child, SIGTERM), 1);
      if (waited >= kKillAfterMs && signalled == 1) signalled = (SignalRun(child, SIGKILL), 2);
      const long long next = signalled == 0 ? kStopGraceMs : signalled == 1 ? kKillAfterMs : 0;
      timeout = static_cast<int>(next > waited ? next - waited : 1000);
    }
    pollfd ready[3] = {{childPipe[0], POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
    if (reading) ready[1].fd = output;
    if (asked < 0) ready[2].fd = stopPipe[0];  // until it is noticed
    // Without the pipe that tells of a child's end, the child is looked for again soon.
    if (childPipe[0] < 0 && (timeout < 0 || timeout > 50)) timeout = 50;
    poll(ready, 3, timeout);  // a signal that cuts it short is a reason to look again
    if (childPipe[0] >= 0) Drain(childPipe[0]);
    if (reading && (ready[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char bytes[4096];
      const ssize_t got = read(output, bytes, sizeof bytes);
      if (got > 0) Keep(kept, bytes, got);
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) reading = false;
    }
  }
}

}  // namespace

namespace posix {

long long StopAskedAtMs() { return stopAskedAtMs.load(); }
int StopWakeFd() { return stopPipe[0]; }

}  // namespace posix

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const BoardDirectory& board, const std::string& home) {
  PrepareForRuns();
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
  if (child == 0) {
    StartChild(watcher, static_cast<int>(board.handle), output[1], report[1], argv.data(),
               envp.data());
  }
  const int forkError = errno;
  close(output[1]);
  close(report[1]);
  if (child < 0) {
    close(output[0]);
    close(report[0]);
    run.startError = forkError;
    return run;
  }
  fcntl(output[0], F_SETFL, O_NONBLOCK);
  const int status = AwaitChild(child, output[0], run.output);
  // Its own process has ended: what it left behind goes with it, and then the rest of what was
  // written is read, as far as it is there (a process elsewhere may hold the pipe: no waiting).
  EndLeftovers();
  char bytes[4096];
  for (ssize_t got; (got = read(output[0], bytes, sizeof bytes)) > 0;) Keep(run.output, bytes, got);
  close(output[0]);
  int error = 0;
  fcntl(report[0], F_SETFL, O_NONBLOCK);
  const ssize_t got = read(report[0], &error, sizeof error);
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
    if (stopAskedAtMs.load() < 0) stopAskedAtMs.store(MonotonicMs());  // clock_gettime: safe here
    stopRequested = 1;
    Wake(stopPipe[1]);
    errno = saved;
  };
  sigemptyset(&stop.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &stop, nullptr);
  // A report that nobody reads any more is said so, not a reason to end.
  signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() { return stopRequested != 0; }

}  // namespace tally::platform
