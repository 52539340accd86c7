#include "platform/command_line.h"
#include "platform/win32.h"

// The C runtime's own split of the wide command line, by the rules that made the narrow argv;
// msvcrt.dll has it, so that tally.exe needs no other DLL for it.
struct StartupInfo {
  int newMode;
};
extern "C" int __wgetmainargs(int* count, wchar_t*** arguments, wchar_t*** environment,
                              int expandWildcards, StartupInfo* startup);

namespace tally::platform {

std::string ArgumentInCp437(int n) {
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  StartupInfo startup{0};
  if (__wgetmainargs(&count, &wide, &environment, 0, &startup) != 0 || wide == nullptr || n < 1 ||
      n >= count) {
    return Argument(n);
  }
  return win32::NarrowName(wide[n]);
}

}  // namespace tally::platform
