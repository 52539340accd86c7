#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process.h"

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

std::string ThisAccountName() {
  if (const passwd* entry = getpwuid(geteuid()); entry != nullptr) return entry->pw_name;
  return "uid " + std::to_string(geteuid());
}

}  // namespace tally::platform
