// A log that runs add entries to: appended to where it exists, made whole with its header
// where it does not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/text_output.h"

namespace tally::files {

struct LogFile {
  TextOutput text;
  bool created = false;  // a new log, to appear whole at `target` when closed
  std::string target;
  std::size_t headerLength = 0;   // new: the header's bytes at the start of the text
  std::uint64_t appendStart = 0;  // appended: where this run's text begins
  bool locked = false;            // appended: the file's lock is held
};

// The failed call of an open that found the file but could not open it for output.
constexpr std::string_view kOpenFailed = "cannot open";

// Appends to an existing log, whole entries at a time: each close adds all that was written in
// one write, under the file's lock, and takes it back again when the write fails. Writing
// resumes after the file's last byte, or at the first end-of-file mark (0x1A) among its last
// 128 bytes, which cuts the mark and what follows away. On failure `text.failedCall` tells
// whether the open failed (kOpenFailed; the file stays closed) or the reading of its end.
int AppendText(LogFile& file, std::string_view path);

// A new log, beginning with the header line, that appears whole at `path` when closed. When
// another process creates the file first, the close appends what follows the header to it.
int CreateText(LogFile& file, std::string_view path, std::string_view header);

inline void WriteText(LogFile& file, std::string_view text) { WriteText(file.text, text); }
inline void EndLine(LogFile& file) { EndLine(file.text); }
void CloseText(LogFile& file);

}  // namespace tally::files
