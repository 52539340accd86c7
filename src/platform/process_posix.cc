#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_files.h"
#include "platform/process.h"
#include "util/text.h"

namespace tally::platform {

namespace {

bool outputClosed = false;

}  // namespace

void GuardStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // The null device takes the lowest free number, which is this one.
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      open("/dev/null", O_RDWR);
      if (fd == STDOUT_FILENO) outputClosed = true;
    }
  }
  signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG: a full disk, to the run
}

bool StandardOutputWasClosed() { return outputClosed; }

std::string ManualOf(std::string_view program) {
  return "The manual page " + std::string(program) + "(1)";
}

std::string EmptyFileCommand(std::string_view name) { return ": > " + std::string(name); }

std::string ThisAccountName() {
  // From /etc/passwd itself: the account database's own calls would load libraries at run
  // time into a program that is linked whole (static), as tally is.
  const std::string uid = std::to_string(geteuid());
  const std::string accounts = posix::SystemFileText("/etc/passwd");
  // Each line: name, password, uid, ...
  for (const std::string_view line : util::Lines(accounts)) {
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    const std::size_t third = line.find(':', second + 1);
    if (third != std::string_view::npos && line.substr(second + 1, third - second - 1) == uid) {
      return std::string(line.substr(0, first));
    }
  }
  return "uid " + uid;
}

}  // namespace tally::platform
