/*
 * Turns a failed file operation into one console line and the process's exit code. FailOnOsError
 * works out the code and the wording and hands them to FailRunTime, while OsErrorLine builds the
 * same line and only returns it.
 */
#include "files/run_time_error.h"

#include <string>

#include "files/process_end.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "util/text.h"

namespace tally::files {

namespace {

std::string RunTimeErrorLine(int code, std::string_view what, std::string_view file) {
  std::string line = "Runtime error " + std::to_string(code) + ": ";
  line += what;
  line += ": ";
  line += file;
  return util::BlankControlCharacters(line);  // a path may hold configured text
}

// Apart from a full disk, the system's own number becomes the exit code.
int CodeOf(int osError) { return platform::IsDiskFull(osError) ? kDiskWriteError : osError; }

// On Linux a full disk is error 28: the code becomes 101, and the text in brackets ends in "system
// error 28".
std::string WhatWithCause(int osError, std::string_view what) {
  std::string cause = platform::DescribeOsError(osError);
  // The exit code then is the program's own; the system's number still tells the sysop which.
  if (CodeOf(osError) != osError) cause += ", system error " + std::to_string(osError);
  return std::string(what) + " (" + cause + ")";
}

}  // namespace

void FailRunTime(int code, std::string_view what, std::string_view file) {
  platform::WriteConsoleText(RunTimeErrorLine(code, what, file));
  platform::EndConsoleLine();
  EndProcess(code);
}

void FailOnOsError(int osError, std::string_view what, std::string_view file) {
  FailRunTime(CodeOf(osError), WhatWithCause(osError, what), file);
}

std::string OsErrorLine(int osError, std::string_view what, std::string_view file) {
  return RunTimeErrorLine(CodeOf(osError), WhatWithCause(osError, what), file);
}

}  // namespace tally::files
