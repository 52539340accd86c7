// An error as a value: its kind, the call that failed, the path it failed on and the system's
// own code, made where the call fails and carried to where it is reported. The program's own
// outcomes (a name already taken, a lock held by another run) are kinds of their own, never
// numbers beside the system's.
#pragma once

#include <string>
#include <string_view>

namespace tally::platform {

enum class ErrorKind {
  kNone,
  kSystem,            // the system's error `code` (errno; a Windows error code)
  kAlreadyExists,     // something already stands at the name
  kNoLinks,           // the drive cannot give a file a second name (FAT, exFAT)
  kHeldByAnotherRun,  // another run has held the board's lock past the wait
  kNoLockToBeHad,     // nothing of the board can be locked
};

struct Error {
  ErrorKind kind = ErrorKind::kNone;
  int code = 0;           // the system's own, for kSystem; 0 otherwise
  std::string_view call;  // the failing call, as the system names it ("rename", "MoveFileExW")
  std::string path;       // the path it failed on, as the program names it

  explicit operator bool() const { return kind != ErrorKind::kNone; }
};

inline Error SystemError(int code, std::string_view call, std::string_view path) {
  return code == 0 ? Error{} : Error{ErrorKind::kSystem, code, call, std::string(path)};
}

inline Error OwnError(ErrorKind kind, std::string_view call, std::string_view path) {
  return Error{kind, 0, call, std::string(path)};
}

// The error's text for a message: the system's own for its code, or the program's words for a
// kind of its own.
std::string Describe(const Error& error);

}  // namespace tally::platform
