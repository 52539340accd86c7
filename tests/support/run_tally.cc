/*
 * Runs the program under test as a child process and collects its exit code, output and running
 * time. Each RunTally overload ends in RunOnce, which builds the environment and command line,
 * forks, polls until the child ends or is killed, and then reads its output from temporary files.
 * RunTallyAtOnce does the same from one thread per set of options. The remaining helpers tell
 * tests which build is being run, and let them run it without root's rights on a directory handed
 * over beforehand.
 */
#include "support/run_tally.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tally::testing {

namespace {

// Shared by AsNormalUser and GiveToNormalUser, so that the files handed over belong to the user
// the program runs as.
constexpr int kNobody = 65534;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

long long Epoch(int year, int month, int day, int hour, int minute, int second) {
  std::tm moment{};
  moment.tm_year = year - 1900;
  moment.tm_mon = month - 1;
  moment.tm_mday = day;
  moment.tm_hour = hour;
  moment.tm_min = minute;
  moment.tm_sec = second;
  // timegm reads the fields as UTC whatever the test's own time zone, which matches the TZ=UTC
  // given to the child.
  return static_cast<long long>(timegm(&moment));
}

long long DefaultMoment() { return Epoch(1994, 6, 21, 15, 7, 45); }

namespace {

// Failures before the fork throw; failures in the child before the program starts show as exit
// code 127.
RunResult RunOnce(const std::string& directory, const std::vector<std::string>& arguments,
                  const RunOptions& options) {
  // Files take the output instead of pipes, so a child that prints a lot cannot block while the
  // parent only polls.
  char outName[] = "/tmp/tally-out-XXXXXX";
  char errName[] = "/tmp/tally-err-XXXXXX";
  const int out = mkstemp(outName);
  const int err = mkstemp(errName);
  if (out < 0 || err < 0) throw std::runtime_error("mkstemp failed");
  fchmod(out, 0666);  // a run as a normal user writes them too
  fchmod(err, 0666);

  // This list replaces the test's environment entirely; the child inherits only what is named here
  // or copied below.
  std::vector<std::string> environment = {
      "PATH=/usr/bin:/bin", "TZ=UTC", "LD_PRELOAD=" FAKE_PRELOAD,
      "FAKE_CLOCK_EPOCH=" + std::to_string(options.epoch),
      // The clock and drive stand-ins are preloaded ahead of the sanitizer runtime.
      "ASAN_OPTIONS=verify_asan_link_order=0"};
  // TALLY_PROGRAM names another build of the program to run, TALLY_PROGRAM_RUNNER what runs it
  // (wine for the Windows one, which needs its own settings passed on).
  const char* program = options.native ? nullptr : std::getenv("TALLY_PROGRAM");
  const char* runner = options.native ? nullptr : std::getenv("TALLY_PROGRAM_RUNNER");
  for (const char* name : {"HOME", "WINEPREFIX", "WINEDEBUG"}) {
    const std::string setting = std::string(name) + "=";
    // A setting given in the options wins: the test's own value is then not added beside it.
    const bool given = std::any_of(options.environment.begin(), options.environment.end(),
                                   [&](const std::string& e) { return e.starts_with(setting); });
    if (runner != nullptr && std::getenv(name) != nullptr && !given) {
      environment.push_back(setting + std::getenv(name));
    }
  }
  environment.insert(environment.end(), options.environment.begin(), options.environment.end());
  // The order is wrapper, runner, beforeProgram, program, arguments: each part starts the one
  // after it.
  std::vector<std::string> argv = options.wrapper;
  // The runner may be a command of several words ("setarch -R wine64").
  std::istringstream runnerWords(runner != nullptr ? runner : "");
  for (std::string word; runnerWords >> word;) argv.push_back(word);
  argv.insert(argv.end(), options.beforeProgram.begin(), options.beforeProgram.end());
  argv.push_back(program != nullptr ? program : TALLY_BINARY);
  argv.insert(argv.end(), arguments.begin(), arguments.end());

  int master = -1;
  std::string slaveName;
  if (options.terminal) {
    // O_NONBLOCK lets drain return when there is nothing to read. O_NOCTTY keeps the terminal from
    // becoming the test's own.
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    slaveName = ptsname(master);
  }

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    setsid();  // no controlling terminal: the console goes to standard error
    if (options.terminal) {
      const int slave = open(slaveName.c_str(), O_RDWR);
      // Only a session leader can take a controlling terminal, so setsid has to come first.
      if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(127);
      termios raw{};
      tcgetattr(slave, &raw);
      // Raw mode stops the terminal from turning LF into CR LF, so terminalOutput holds the bytes
      // as written.
      cfmakeraw(&raw);
      tcsetattr(slave, TCSANOW, &raw);
      close(master);
      // The program gets no open descriptor for the terminal and has to reach it as its
      // controlling terminal.
      fcntl(slave, F_SETFD, FD_CLOEXEC);
    }
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    for (int fd : options.closedStreams) close(fd);
    if (!options.directoryOnFd3.empty()) {
      // With streams closed above, open may return one of their numbers, so the directory is moved
      // to 3. If it is 3 already, dup2 changes nothing and closing it would lose it. A relative
      // path counts from the test's working directory, as chdir comes later.
      const int host = open(options.directoryOnFd3.c_str(), O_RDONLY | O_DIRECTORY);
      if (host < 0 || dup2(host, 3) < 0) _exit(127);
      if (host != 3) close(host);
    }
    if (options.umask >= 0) ::umask(static_cast<mode_t>(options.umask));
    if (chdir(directory.c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<char*> env;
    for (std::string& e : environment) env.push_back(e.data());
    env.push_back(nullptr);
    // The command is looked up in the test's own PATH, not in the one passed in env.
    execvpe(args[0], args.data(), env.data());
    // _exit skips the exit handlers and stream buffers copied from the test process, which exit
    // would run and flush a second time.
    _exit(127);
  }
  RunResult result;
  // Reads what the terminal holds now and stops at the first error or end. Calling it on each poll
  // keeps the child from blocking on a full terminal; without a terminal it does nothing.
  const auto drain = [&] {
    char bytes[4096];
    for (ssize_t n; master >= 0 && (n = read(master, bytes, sizeof bytes)) > 0;) {
      result.terminalOutput.append(bytes, static_cast<std::size_t>(n));
    }
  };
  int status = 0;
  const auto limit = start + std::chrono::seconds(options.timeLimitSeconds);
  const auto killAt = start + std::chrono::microseconds(options.killAfterMicroseconds);
  while (waitpid(child, &status, WNOHANG) == 0) {
    // A planned kill leaves timedOut false, which tells it from the time limit below. If the child
    // ended just before the signal, waitpid still yields its real exit status.
    if (options.killAfterMicroseconds > 0 && std::chrono::steady_clock::now() > killAt) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    if (std::chrono::steady_clock::now() > limit) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      result.timedOut = true;
      break;
    }
    drain();
    // The shorter pause brings a planned kill closer to its moment.
    std::this_thread::sleep_for(
        std::chrono::microseconds(options.killAfterMicroseconds > 0 ? 100 : 1000));
  }
  // Picks up what the child wrote between the last poll and its end.
  drain();
  if (master >= 0) close(master);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  close(out);
  close(err);
  result.seconds = elapsed.count();
  // A child ended by a signal has no exit code and reports -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.standardOutput = Slurp(outName);
  result.errorOutput = Slurp(errName);
  unlink(outName);
  unlink(errName);
  return result;
}

}  // namespace

RunResult RunTally(const std::string& directory, const std::vector<std::string>& arguments,
                   const RunOptions& options) {
  return RunOnce(directory, arguments, options);
}

std::vector<RunResult> RunTallyAtOnce(const std::string& directory,
                                      const std::vector<std::string>& arguments,
                                      const std::vector<RunOptions>& options) {
  // Sized before the threads start, so each writes its own element without a lock and results keep
  // the order of options.
  std::vector<RunResult> results(options.size());
  std::vector<std::thread> runs;
  for (std::size_t i = 0; i < options.size(); ++i) {
    runs.emplace_back([&, i] { results[i] = RunTally(directory, arguments, options[i]); });
  }
  for (std::thread& run : runs) run.join();
  return results;
}

RunResult RunTally(const std::string& directory, const std::vector<std::string>& arguments,
                   long long epoch, const std::vector<std::string>& wrapper,
                   const std::vector<std::string>& extraEnvironment) {
  RunOptions options;
  options.epoch = epoch;
  options.wrapper = wrapper;
  options.environment = extraEnvironment;
  return RunTally(directory, arguments, options);
}

bool RunsTheWindowsProgram() { return std::getenv("TALLY_PROGRAM") != nullptr; }

std::string ProgramCommand() {
  const char* program = std::getenv("TALLY_PROGRAM");
  const char* runner = std::getenv("TALLY_PROGRAM_RUNNER");
  return (runner != nullptr ? std::string(runner) + " " : std::string()) +
         (program != nullptr ? program : TALLY_BINARY);
}

std::string ProgramAsItSeesItself() {
  const char* program = std::getenv("TALLY_PROGRAM");
  if (program == nullptr) return TALLY_BINARY;
  // wine hands a program its own path as Windows names it: the machine's root is drive Z:.
  std::string windows = "Z:";
  // For example, /b/tally.exe becomes Z:\b\tally.exe.
  for (const char c : std::string(program)) windows += c == '/' ? '\\' : c;
  return windows;
}

// Returns standard output only. An empty string can also mean that the command failed or could not
// be started.
std::string CommandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  pclose(pipe);
  return output;
}

std::vector<std::string> AsNormalUser() {
  // Worked out once per process. An empty wrapper means the user cannot be changed here, and a run
  // with it stays the current user's, so callers need to check for it.
  static const std::vector<std::string> wrapper = [] {
    const std::vector<std::string> setpriv = {"setpriv", "--reuid=" + std::to_string(kNobody),
                                              "--regid=" + std::to_string(kNobody),
                                              "--clear-groups", "--"};
    if (geteuid() != 0 || std::system("command -v setpriv >/dev/null") != 0) {
      return std::vector<std::string>{};
    }
    // The user must reach the program too: not so in a root whose top directory is private.
    const std::string probe = "cd / && setpriv --reuid=" + std::to_string(kNobody) +
                              " --regid=" + std::to_string(kNobody) +
                              " --clear-groups -- " TALLY_BINARY " --version >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0 ? setpriv : std::vector<std::string>{};
  }();
  return wrapper;
}

void GiveToNormalUser(const std::string& directory) {
  namespace fs = std::filesystem;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    // lchown changes a symbolic link itself, not the file it leads to.
    if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) {
      throw std::runtime_error("cannot hand " + entry.path().string() + " to the normal user");
    }
  }
  // The iterator does not visit the directory it starts from, so that one is handed over
  // separately.
  if (lchown(directory.c_str(), kNobody, kNobody) != 0) {
    throw std::runtime_error("cannot hand " + directory + " to the normal user");
  }
  // The scratch directory's parents are the system's temporary directory: it is open to all.
  chmod(directory.c_str(), 0755);
}

}  // namespace tally::testing
