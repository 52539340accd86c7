#include "support/run_tally.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tally::testing {

namespace {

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
  return static_cast<long long>(timegm(&moment));
}

long long DefaultMoment() { return Epoch(1994, 6, 21, 15, 7, 45); }

RunResult RunTally(const std::string& directory, const std::vector<std::string>& arguments,
                   long long epoch, const std::vector<std::string>& wrapper,
                   const std::vector<std::string>& extraEnvironment) {
  char outName[] = "/tmp/tally-out-XXXXXX";
  char errName[] = "/tmp/tally-err-XXXXXX";
  const int out = mkstemp(outName);
  const int err = mkstemp(errName);
  if (out < 0 || err < 0) throw std::runtime_error("mkstemp failed");

  // As bare as an after-call event's: no locale.
  std::vector<std::string> environment = {
      "PATH=/usr/bin:/bin", "TZ=UTC", "LD_PRELOAD=" FAKE_CLOCK_LIBRARY,
      "FAKE_CLOCK_EPOCH=" + std::to_string(epoch),
      // The clock stand-in is preloaded ahead of the sanitizer runtime.
      "ASAN_OPTIONS=verify_asan_link_order=0"};
  environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<std::string> argv = wrapper;
  argv.push_back(TALLY_BINARY);
  argv.insert(argv.end(), arguments.begin(), arguments.end());

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    setsid();  // no controlling terminal: the console goes to standard error
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (chdir(directory.c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<char*> env;
    for (std::string& e : environment) env.push_back(e.data());
    env.push_back(nullptr);
    execvpe(args[0], args.data(), env.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(out);
  close(err);
  RunResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.standardOutput = Slurp(outName);
  result.errorOutput = Slurp(errName);
  unlink(outName);
  unlink(errName);
  return result;
}

}  // namespace tally::testing
