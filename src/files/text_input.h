// Reading DOS text files in code page 437.
//
// A line ends at CR, and an LF right after the CR is skipped (an LF alone is part of the line);
// the byte 0x1A ends the file, and nothing at or after it is read; characters after the 80th of
// a line are skipped; reading past the end is no error and yields an empty line.
//
// The opens report 0 or the operating system's error number; every other operation checks
// itself and ends the run with a run-time I/O error when it fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tally::files {

constexpr std::size_t kLineLength = 80;

// Reads go to the system in blocks of this size. The text files are a few lines each; the
// callers log is read by blocks of its own.
constexpr std::size_t kTextBufferSize = 8 * 1024;

struct TextInput {
  TextInput() = default;
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;
  ~TextInput();

  std::string name;  // the path the file was opened by, for messages
  platform::FileHandle handle = platform::kNoHandle;
  bool open = false;
  std::string buffer;        // read from the file, not yet taken
  std::size_t position = 0;  // next unread byte of `buffer`
  std::size_t filled = 0;
  // The bytes not yet read of the size the file had when opened (0 once a read finds it
  // shorter). A file is read up to there and no further, so that no read is spent to learn that
  // it has ended.
  std::uint64_t unread = 0;
};

// Only a regular file is opened; anything else at the path fails.
int OpenText(TextInput& file, std::string_view path);

// The same for a file that other runs replace under the lock of its directory. Where a rename
// over a file takes two steps (some drivers of FAT and exFAT drives remove the old file first),
// such a file is missing for a moment: a missing file is looked for once more when the run
// that holds the lock has let it go.
// `anchor` is the file whose lock stands for the board's (LockBoard).
int OpenReplacedText(TextInput& file, std::string_view path, std::string_view anchor);

// For the host's files: the exact name, else one that differs from it in letter case only.
int OpenTextAnyCase(TextInput& file, std::string_view path);
int OpenForReadingAnyCase(std::string_view path, platform::FileHandle& handle, std::uint64_t& size,
                          std::string& opened);

bool AtEnd(TextInput& file);
std::string ReadLine(TextInput& file);
void CloseText(TextInput& file);

}  // namespace tally::files
