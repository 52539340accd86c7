/*
 * Turns an error value into message text, from the system for its codes and from fixed words for
 * the program's own kinds; the call and path are left out.
 */
#include "platform/error.h"

#include "platform/file_system.h"

namespace tally::platform {

std::string Describe(const Error& error) {
  switch (error.kind) {
    case ErrorKind::kNone: return "no error";
    case ErrorKind::kSystem: return DescribeOsError(error.code);
    case ErrorKind::kAlreadyExists: return "something already stands at the name";
    case ErrorKind::kNoLinks: return "the drive gives no file a second name";
    case ErrorKind::kHeldByAnotherRun: return "another run has held the board's lock too long";
    case ErrorKind::kNoLockToBeHad: return "the board's files can be locked by no means at hand";
  }
  // Reached only by a value outside the enumeration, as each kind returns above.
  return "no error";
}

}  // namespace tally::platform
