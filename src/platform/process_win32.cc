#include "platform/process.h"
#include "platform/win32.h"

namespace tally::platform {

void GuardStandardStreams() {
  // A drive without its disk, or a crash, must never wait on a dialog box: nobody is there to
  // answer it, and the board would hang.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

// Windows gives a program no standard output at all, rather than a closed one: writing to it
// fails by itself.
bool StandardOutputWasClosed() { return false; }

}  // namespace tally::platform
