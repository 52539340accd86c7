/*
 * Gathers output text in memory and keeps a table of the open outputs. A writer opens one with
 * output::Begin, WriteText and EndLine add to its buffer, and output::WriteHeld must come before
 * output::Close for the text to reach the file. FinishFiles walks the table to drop what was left
 * unfinished.
 */
#include "files/text_output.h"

#include <array>
#include <vector>

#include "files/run_time_error.h"

namespace tally::files {

namespace {

// The outputs open now, so that the end of the process can tidy them up.
std::array<TextOutput*, 16> openOutputs{};

std::vector<std::string> replacedTargets;

void Register(TextOutput& file) {
  for (TextOutput*& slot : openOutputs) {
    if (slot == nullptr) {
      slot = &file;
      return;
    }
  }
}

// Does nothing for a file that is not in the table, so the destructor may call it after Close. The
// table holds plain pointers, and one left behind would dangle in FinishFiles.
void Unregister(TextOutput& file) {
  for (TextOutput*& slot : openOutputs) {
    if (slot == &file) slot = nullptr;
  }
}

}  // namespace

TextOutput::~TextOutput() {
  Unregister(*this);
  if (handle != platform::kNoHandle) platform::CloseFileHandle(handle);
}

void WriteText(TextOutput& file, std::string_view text) {
  output::RequireOpen(file);
  file.buffer += text;
}

void EndLine(TextOutput& file) { WriteText(file, "\r\n"); }

void FinishFiles() {
  // The process is ending; a failure here has nowhere left to go.
  for (TextOutput* file : openOutputs) {
    if (file == nullptr || !file->open) continue;
    // An unfinished file must never take its target's place; a lock is still held.
    if (!file->temporary.empty()) platform::RemoveIfPresent(file->temporary);
    file->temporary.clear();
    file->buffer.clear();
  }
  platform::RemoveStaleTemporaries(replacedTargets);
  replacedTargets.clear();
}

namespace output {

// Clears the temporary's name, so a writer that uses one must set it after this call, or
// FinishFiles will not find it. An earlier failure is forgotten too.
void Begin(TextOutput& file, std::string_view name, platform::FileHandle handle) {
  file.name = name;
  file.handle = handle;
  file.open = true;
  file.buffer.clear();
  file.temporary.clear();
  file.failedCall.clear();
  file.failure = 0;
  Register(file);
}

void Failed(TextOutput& file, std::string_view path, std::string_view call, int error) {
  file.name = path;
  file.failedCall = call;
  file.failure = error;
}

void RequireOpen(const TextOutput& file) {
  if (file.open) return;
  std::string what = "file not open for output";
  if (file.failure != 0) what += " (" + platform::DescribeOsError(file.failure) + ")";
  FailRunTime(kFileNotOpenForOutput, what, file.name);
}

// Leaves the buffer as it is: a second call would write the same bytes again.
void WriteHeld(TextOutput& file) {
  const int error = platform::WriteBytes(file.handle, file.buffer.data(), file.buffer.size());
  if (error != 0) FailOnOsError(error, "write failed", file.name);
}

// Writes nothing itself; text still held is dropped.
void Close(TextOutput& file) {
  const platform::FileHandle handle = file.handle;
  file.handle = platform::kNoHandle;
  file.open = false;
  file.buffer.clear();
  Unregister(file);
  const int error = platform::CloseFileHandle(handle);
  if (error != 0) FailOnOsError(error, "close failed", file.name);
}

void NoteReplacedTarget(std::string_view target) { replacedTargets.emplace_back(target); }

}  // namespace output

}  // namespace tally::files
