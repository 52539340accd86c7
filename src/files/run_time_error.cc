#include "files/run_time_error.h"

#include <string>

#include "files/process_end.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "util/text.h"

namespace tally::files {

void FailRunTime(int code, std::string_view what, std::string_view file) {
  std::string line = "Runtime error " + std::to_string(code) + ": ";
  line += what;
  line += ": ";
  line += file;
  platform::WriteConsoleText(
      util::BlankControlCharacters(line));  // a path may hold configured text
  platform::EndConsoleLine();
  EndProcess(code);
}

void FailOnOsError(int osError, std::string_view what, std::string_view file) {
  const int code = platform::IsDiskFull(osError) ? kDiskWriteError : osError;
  std::string cause = platform::DescribeOsError(osError);
  // The exit code then is the program's own; the system's number still tells the sysop which.
  if (code != osError) cause += ", system error " + std::to_string(osError);
  FailRunTime(code, std::string(what) + " (" + cause + ")", file);
}

}  // namespace tally::files
