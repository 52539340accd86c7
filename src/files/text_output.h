// Writing DOS text files: lines end in CR LF, and what is written is held until the file is
// closed or committed and then written at once, so that no other process ever sees a part of
// it, and a process that ends before leaves nothing half-written. A log (log_file.h) and a
// file replaced whole (replacement.h) are written this way.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tally::files {

struct TextOutput {
  TextOutput() = default;
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;
  ~TextOutput();

  std::string name;  // the path as the program names it, for messages
  platform::FileHandle handle = platform::kNoHandle;
  bool open = false;
  std::string buffer;     // written, not yet given to the file
  std::string temporary;  // the name the text is written under before it takes its place

  // Why an open or create of the file failed: the call and the system's error number, for the
  // run-time error that reports it.
  std::string failedCall;
  int failure = 0;
};

void WriteText(TextOutput& file, std::string_view text);
void EndLine(TextOutput& file);

// At the end of the process: removes the temporaries of outputs that were not finished (what
// they hold is dropped, as is output not yet written to a log), and what dead runs left beside
// the files this run replaced.
void FinishFiles();

// For the writers of the two kinds.
namespace output {

// Opens the output on `handle`, to be tidied at the end of the process while it is open.
void Begin(TextOutput& file, std::string_view name, platform::FileHandle handle);
void Failed(TextOutput& file, std::string_view path, std::string_view call, int error);
// Ends the run with "file not open for output" (and why it could not be opened) unless open.
void RequireOpen(const TextOutput& file);
// Writes what is held to the file; a failure is the run-time error.
void WriteHeld(TextOutput& file);
// Closes the handle and forgets the file.
void Close(TextOutput& file);
// A replaced target, whose directory the end of the process looks through once for the
// temporaries that dead runs left.
void NoteReplacedTarget(std::string_view target);

}  // namespace output

}  // namespace tally::files
