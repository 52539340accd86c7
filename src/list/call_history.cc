#include "list/call_history.h"

#include <algorithm>

#include "files/replacement.h"
#include "files/run_time_error.h"
#include "util/cp437.h"

namespace tally::list {

namespace {

// Reads go back through the file in blocks of this size.
constexpr std::uint64_t kBlock = 64 * 1024;

// A record is some 150 bytes: a longer line is none, and is passed over in pieces.
constexpr std::size_t kLongestLine = 4096;

// Lines end at CR or LF, and an end-of-file mark that an editor left is no line: a record cut
// after its check, or one behind two line ends, is still whole.
bool EndsALine(char c) { return c == '\r' || c == '\n' || c == util::kEndOfFile; }

void Read(const HistoryReader& reader, std::uint64_t at, std::string& bytes) {
  std::size_t got = 0;
  if (const int error = platform::ReadBytesAt(reader.handle, at, bytes.data(), bytes.size(), got);
      error != 0) {
    files::FailOnOsError(error, "read failed", reader.name);
  }
  bytes.resize(got);
}

// Puts the block before `position` in front of what is held; false at the file's start.
bool ReadBefore(HistoryReader& reader) {
  if (reader.position == 0) return false;
  const std::uint64_t start = reader.position > kBlock ? reader.position - kBlock : 0;
  std::string bytes(static_cast<std::size_t>(reader.position - start), '\0');
  Read(reader, start, bytes);
  reader.block.insert(0, bytes);
  reader.position = start;
  return true;
}

}  // namespace

HistoryReader::~HistoryReader() {
  if (handle != platform::kNoHandle) platform::CloseFileHandle(handle);
}

int OpenHistory(HistoryReader& reader, std::string_view path) {
  reader.name = path;
  reader.handle = platform::kNoHandle;
  if (const int error = platform::OpenForReading(path, reader.handle, reader.size); error != 0) {
    reader.handle = platform::kNoHandle;
    return error;
  }
  // Another machine may have appended a call a moment ago, under the lock that this reader's run
  // holds now: its size as the drive has it.
  if (const int error = platform::FreshFileSize(reader.handle, reader.size); error != 0) {
    CloseHistory(reader);
    return error;
  }
  reader.position = reader.size;
  reader.block.clear();
  reader.damaged = 0;
  std::string last(reader.size > 0 ? 1 : 0, '\0');
  if (!last.empty()) Read(reader, reader.size - 1, last);
  reader.endsWithLine = last.empty() || EndsALine(last[0]);
  return 0;
}

bool PreviousLine(HistoryReader& reader, std::string& line) {
  std::string& block = reader.block;
  for (;;) {
    while (!block.empty() && EndsALine(block.back())) block.pop_back();
    if (block.empty()) {
      if (!ReadBefore(reader)) return false;
      continue;
    }
    const auto end = std::find_if(block.rbegin(), block.rend(), EndsALine);
    // The line may begin before what is held, unless it is too long to be a record.
    if (end == block.rend() && reader.position > 0 && block.size() <= kLongestLine) {
      ReadBefore(reader);
      continue;
    }
    const std::size_t start = static_cast<std::size_t>(block.rend() - end);
    line.assign(block, start);
    block.resize(start);
    return true;
  }
}

bool PreviousCall(HistoryReader& reader, HistoryCall& call) {
  std::string line;
  while (PreviousLine(reader, line)) {
    if (ParseHistoryLine(line, call)) return true;
    ++reader.damaged;
  }
  return false;
}

void CloseHistory(HistoryReader& reader) {
  if (reader.handle != platform::kNoHandle) platform::CloseFileHandle(reader.handle);
  reader.handle = platform::kNoHandle;
}

int ReadHistoryEnd(std::string_view path, int year, int month, int day, HistoryEnd& end) {
  end = {};
  HistoryReader reader;
  if (const int error = OpenHistory(reader, path); error != 0) {
    return platform::IsNoSuchFile(error) ? 0 : error;
  }
  end.size = reader.size;
  end.endsWithLine = reader.endsWithLine;
  HistoryCall call;
  if (!PreviousCall(reader, call)) return 0;
  end.any = true;
  end.last = call;
  while (call.year == year && call.month == month && call.day == day) {
    ++end.sameDay;
    if (!PreviousCall(reader, call)) break;
  }
  return 0;
}

void AppendToHistory(std::string_view path, const HistoryCall& call, const HistoryEnd& end) {
  // A line cut short at the end (a machine that stopped mid-write) is left a line of its own.
  const std::string line = (end.endsWithLine ? "" : "\r\n") + FormatHistoryLine(call) + "\r\n";
  platform::FileHandle handle = platform::kNoHandle;
  int error = platform::OpenForAppending(path, handle, true);
  const bool made = platform::IsNoSuchFile(error);
  if (made) error = platform::CreateExclusive(path, handle);
  if (error != 0) files::FailOnOsError(error, "cannot open", path);
  if ((error = platform::WriteBytes(handle, line.data(), line.size())) != 0) {
    platform::TruncateFile(handle, made ? 0 : end.size);  // never half a record
    platform::CloseFileHandle(handle);
    files::FailOnOsError(error, "write failed", path);
  }
  if ((error = platform::SyncFile(handle)) != 0 ||
      (made && (error = platform::SyncDirectory(platform::kNoHandle, path, handle)) != 0)) {
    platform::CloseFileHandle(handle);
    files::FailOnOsError(error, "sync failed", path);
  }
  if ((error = platform::CloseFileHandle(handle)) != 0) {
    files::FailOnOsError(error, "close failed", path);
  }
}

namespace {

// The first whole record whose line begins after `offset` (or at the file's start, for 0): its
// call and where its line begins. False where none does.
bool RecordFrom(const HistoryReader& reader, std::uint64_t offset, HistoryCall& call,
                std::uint64_t& at) {
  std::string line;
  std::uint64_t lineStart = offset;
  bool skipping = offset != 0;  // the line that `offset` falls in began before it
  const auto whole = [&] {
    if (skipping || line.empty() || !ParseHistoryLine(line, call)) return false;
    at = lineStart;
    return true;
  };
  for (std::uint64_t from = offset; from < reader.size;) {
    std::string window(static_cast<std::size_t>(std::min(kBlock, reader.size - from)), '\0');
    Read(reader, from, window);
    if (window.empty()) break;
    for (std::size_t i = 0; i < window.size(); ++i) {
      if (!EndsALine(window[i])) {
        if (!skipping && line.size() <= kLongestLine) line += window[i];
        continue;
      }
      if (whole()) return true;
      skipping = false;
      line.clear();
      lineStart = from + i + 1;
    }
    from += window.size();
  }
  return whole();  // the last line, without its end
}

// Where the line of the first call numbered `number` or later begins: the history is in the
// order of its numbers, so that a search through its bytes finds it in a few reads.
std::uint64_t FirstOffsetFrom(const HistoryReader& reader, std::uint64_t number) {
  std::uint64_t low = 0;
  std::uint64_t high = reader.size;
  HistoryCall call;
  std::uint64_t at = 0;
  while (low < high) {
    const std::uint64_t middle = low + (high - low) / 2;
    if (!RecordFrom(reader, middle, call, at) || call.number >= number) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return RecordFrom(reader, low, call, at) ? at : reader.size;
}

}  // namespace

void TrimHistory(std::string_view path, std::uint64_t length, const HistoryEnd& end) {
  if (!end.any || end.last.number <= length) return;
  HistoryReader reader;
  if (OpenHistory(reader, path) != 0) return;
  HistoryCall first;
  std::uint64_t at = 0;
  if (!RecordFrom(reader, 0, first, at) || first.number > end.last.number ||
      end.last.number - first.number + 1 <= length + std::max<std::uint64_t>(length / 10, 1)) {
    return;
  }
  const std::uint64_t from = FirstOffsetFrom(reader, end.last.number - length + 1);
  files::Replacement kept;
  if (files::CreateReplacement(kept, path) != 0) return;
  // Written over in place, a history cut short by a crash would lose calls: left as it is.
  if (kept.inPlace) {
    files::AbandonReplacement(kept);
    return;
  }
  for (std::uint64_t position = from; position < reader.size;) {
    std::string chunk(static_cast<std::size_t>(std::min(kBlock, reader.size - position)), '\0');
    Read(reader, position, chunk);
    if (chunk.empty()) break;
    files::WriteText(kept, chunk);
    files::WriteHeldSoFar(kept);
    position += chunk.size();
  }
  // On Windows a file held open cannot be renamed over: this reader, nor another's (tally
  // --history's). The old history holds every call the new one would: where another program
  // keeps it from being replaced, it stays for a later run to trim.
  CloseHistory(reader);
  files::CommitReplacement(kept, files::Durability::kSynced);
}

}  // namespace tally::list
