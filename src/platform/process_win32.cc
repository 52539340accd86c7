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

// The zip holds the manual of tally as TALLY.TXT, and the README, which tells of the watcher.
std::string ManualOf(std::string_view program) {
  return program == "tally" ? "TALLY.TXT, beside tally.exe," : "README.TXT, beside the program,";
}

// cmd.exe has no ":"; TYPE of the null device makes the file, and empty.
std::string EmptyFileCommand(std::string_view name) { return "type nul > " + std::string(name); }

std::string ThisAccountName() {
  wchar_t name[257];
  DWORD length = 257;
  return GetUserNameW(name, &length) ? win32::NarrowName(name) : "this account";
}

}  // namespace tally::platform
