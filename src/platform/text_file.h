// DOS text files in code page 437.
//
// Reading: a line ends at CR, and an LF right after the CR is skipped (an LF alone is part of
// the line); the byte 0x1A ends the file, and nothing at or after it is read; characters after
// the 80th of a line are skipped; reading past the end is no error and yields an empty line.
// Writing: lines end in CR LF.
//
// The opens report 0 or the operating system's error number; every other operation checks
// itself and ends the run with a run-time I/O error when it fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tally::platform {

constexpr std::size_t kLineLength = 80;

// Reads and writes go to the system in blocks of this size. The text files are a few lines
// each; the callers log is read by blocks of its own.
constexpr std::size_t kTextBufferSize = 8 * 1024;

enum class TextMode { kClosed, kInput, kOutput };

struct TextFile {
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  std::string name;  // the path as the program names it
  FileHandle handle = kNoHandle;
  TextMode mode = TextMode::kClosed;
  std::string buffer;
  std::size_t position = 0;  // next unread byte of `buffer` when reading
  std::size_t filled = 0;
  bool physicalEnd = false;
  // A replacement writes `name` beside `target` and renames it over `target` when committed.
  std::string target;
  FileHandle lock = kNoHandle;
};

int OpenText(TextFile& file, std::string_view path);
int CreateText(TextFile& file, std::string_view path);

// Writing resumes after the file's last byte, or at the first end-of-file mark (0x1A) among
// its last 128 bytes, which cuts the mark and what follows away.
int AppendText(TextFile& file, std::string_view path);

// Creates (or empties) `temporary` to take the place of `target` on commit, holding the lock
// of the target's directory until then. Fails when that directory is missing or when a
// directory stands at `target`.
int CreateReplacement(TextFile& file, std::string_view target, std::string_view temporary);

bool AtEnd(TextFile& file);
std::string ReadLine(TextFile& file);
void WriteText(TextFile& file, std::string_view text);
void EndLine(TextFile& file);
void CloseText(TextFile& file);

enum class Durability {
  // Renamed over its target: readers and a killed process see the old file or the new one.
  kAtomic,
  // Also written to the disk first and the rename made durable, so that a crash of the machine
  // cannot lose the new file once the commit has returned.
  kDurable,
};

// Puts a replacement in its target's place in one step and releases the lock.
void CommitReplacement(TextFile& file, Durability durability);

// At the end of the process: writes what the files still open for output hold, and removes
// the temporary of a replacement that was not committed.
void FlushOpenTextFiles();

}  // namespace tally::platform
