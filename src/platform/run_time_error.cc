#include "platform/run_time_error.h"

#include <string>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "util/text.h"

namespace tally::platform {

void FailRunTime(int code, std::string_view what, std::string_view file) {
  std::string line = "Runtime error " + std::to_string(code) + ": ";
  line += what;
  line += ": ";
  line += file;
  WriteConsoleText(util::BlankControlCharacters(line));  // a path may hold configured text
  EndConsoleLine();
  EndProcess(code);
}

void FailOnOsError(int osError, std::string_view what, std::string_view file) {
  const int code = IsDiskFull(osError) ? kDiskWriteError : osError;
  std::string cause = DescribeOsError(osError);
  // The exit code then is the program's own; the system's number still tells the sysop which.
  if (code != osError) cause += ", system error " + std::to_string(osError);
  FailRunTime(code, std::string(what) + " (" + cause + ")", file);
}

}  // namespace tally::platform
