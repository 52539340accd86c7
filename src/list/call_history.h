// TALLY.HIS, the board's whole history: one call a line (history_record.h), appended by every
// run that records a call, under the list's lock, and read from its end. No run rewrites it
// whole but the one that finds it over its length by a tenth: that run keeps the newest calls,
// written beside it and put in its place in one step.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "list/history_record.h"
#include "platform/file_system.h"

namespace tally::list {

// Newest first: a reader that goes back through the file a block at a time, holding one block
// and the line it is in the middle of, whatever the file's size.
struct HistoryReader {
  HistoryReader() = default;
  HistoryReader(const HistoryReader&) = delete;
  HistoryReader& operator=(const HistoryReader&) = delete;
  ~HistoryReader();
  std::string name;
  platform::FileHandle handle = platform::kNoHandle;
  std::uint64_t size = 0;      // the file's, when opened
  std::uint64_t position = 0;  // the bytes before here are not yet read
  std::string block;           // read, and not yet split into lines
  std::uint64_t damaged = 0;   // lines passed over that are no whole record
  bool endsWithLine = true;    // the file is empty or ends in CR LF
};

// 0, or the open's error (IsNoSuchFile where there is no history yet).
int OpenHistory(HistoryReader& reader, std::string_view path);
// The call before the last one given; false at the file's start. A read that fails is a
// run-time error.
bool PreviousCall(HistoryReader& reader, HistoryCall& call);
// The line before the last one given, whatever it holds (valid until the next call); false at
// the file's start.
bool PreviousLine(HistoryReader& reader, std::string& line);
void CloseHistory(HistoryReader& reader);

// What the end of the history says.
struct HistoryEnd {
  bool any = false;  // the history holds a call
  HistoryCall last;
  std::uint64_t size = 0;
  bool endsWithLine = true;
  std::uint64_t sameDay = 0;  // the calls of the day asked for, among the last
};

// Reads the end of the history at `path`: its last call, and how many calls of the date
// `year`-`month`-`day` come last. No file is an empty history. 0, or the open's error.
int ReadHistoryEnd(std::string_view path, int year, int month, int day, HistoryEnd& end);

// Appends the call, whose number must follow `end`'s last, as one write made durable before
// it returns, on a line of its own. The history is made where there is none. A failure takes
// back what was written, and is the run-time error.
void AppendToHistory(std::string_view path, const HistoryCall& call, const HistoryEnd& end);

// Where the history holds more than a tenth over `length` calls, keeps the newest `length`
// of them: written beside it, made durable, and put in its place in one step. A directory that
// takes no new file keeps the history as it is.
void TrimHistory(std::string_view path, std::uint64_t length, const HistoryEnd& end);

}  // namespace tally::list
