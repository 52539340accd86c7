#include "input/callers_log.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <vector>

#include "input/config.h"
#include "input/integer_or_zero.h"
#include "platform/file_system.h"
#include "platform/run_time_error.h"
#include "platform/text_file.h"
#include "run/fatal_error.h"
#include "util/cp437.h"
#include "util/picture.h"
#include "util/text.h"
#include "util/time_parse.h"

namespace tally::input {

namespace {

constexpr std::string_view kCalled = "called";
// One bit for each position of the slot that a later store has already decided.
constexpr unsigned kAllSettled = 0x1F;
static_assert(std::tuple_size_v<TimeSlot> == 5);

const util::CharSet& Blank() {
  static const util::CharSet blank = util::MakeCharSet(" ");
  return blank;
}

void ReadExactlyAt(platform::FileHandle file, std::string_view name, std::uint64_t offset,
                   char* into, std::size_t size) {
  while (size > 0) {
    std::size_t got = 0;
    if (const int error = platform::ReadBytesAt(file, offset, into, size, got); error != 0) {
      platform::FailOnOsError(error, "read failed", name);
    }
    if (got == 0) platform::FailRunTime(platform::kDiskReadError, "read past the end", name);
    offset += got;
    into += got;
    size -= got;
  }
}

// Where the log ends for a reader: at its first end-of-file mark, or at its last byte.
std::uint64_t LogicalEnd(platform::FileHandle file, std::string_view name,
                         std::vector<char>& buffer) {
  std::uint64_t offset = 0;
  for (;;) {
    std::size_t got = 0;
    if (const int error = platform::ReadBytes(file, buffer.data(), buffer.size(), got);
        error != 0) {
      platform::FailOnOsError(error, "read failed", name);
    }
    if (got == 0) return offset;
    if (const void* mark = std::memchr(buffer.data(), util::kEndOfFile, got)) {
      return offset + static_cast<std::uint64_t>(static_cast<const char*>(mark) - buffer.data());
    }
    offset += got;
  }
}

// The log read from its end backwards, one block at a time.
struct BackwardReader {
  platform::FileHandle file;
  std::string_view name;
  std::vector<char>& window;
  std::uint64_t windowStart;  // the window holds the bytes from here
  std::uint64_t windowEnd;    // to here
  std::string outside;        // a range that the window does not hold
};

std::string_view Bytes(BackwardReader& reader, std::uint64_t from, std::uint64_t to) {
  if (from >= reader.windowStart && to <= reader.windowEnd) {
    return std::string_view(reader.window.data() + (from - reader.windowStart), to - from);
  }
  reader.outside.resize(to - from);
  ReadExactlyAt(reader.file, reader.name, from, reader.outside.data(), reader.outside.size());
  return reader.outside;
}

// Moves the window to the block before it; false at the start of the log.
bool PreviousWindow(BackwardReader& reader) {
  if (reader.windowStart == 0) return false;
  const std::uint64_t size = std::min<std::uint64_t>(reader.windowStart, reader.window.size());
  reader.windowEnd = reader.windowStart;
  reader.windowStart -= size;
  ReadExactlyAt(reader.file, reader.name, reader.windowStart, reader.window.data(), size);
  return true;
}

// Backwards, byte by byte: it looks only as far back as the line it is in.
const char* FindLast(const char* from, const char* to, char byte) {
  while (to != from) {
    if (*--to == byte) return to;
  }
  return nullptr;
}

// Whether word 2, 3 or 4 of the line (blank-separated, as TimeWordsOfLine reads it) begins with
// "called". A log can mention "called" in millions of lines that never count; this lets them
// pass without building their words.
bool CouldGiveTime(std::string_view line) {
  line = line.substr(0, platform::kLineLength);
  int word = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ' || (i > 0 && line[i - 1] != ' ')) continue;
    if (++word > 4) return false;
    if (word >= 2 && line.substr(i, kCalled.size()) == kCalled) return true;
  }
  return false;
}

// Stores a line's time words from the last to the first, into the positions that no later
// store has taken yet.
void SettleBackwards(const std::array<std::string_view, 3>& words, TimeSlot& slot,
                     unsigned& settled) {
  for (auto word = words.rbegin(); word != words.rend(); ++word) {
    for (std::size_t i = 0; i < std::min(word->size(), slot.size()); ++i) {
      if ((settled & 1u << i) == 0) {
        slot[i] = (*word)[i];
        settled |= 1u << i;
      }
    }
  }
}

}  // namespace

std::array<std::string_view, 3> TimeWordsOfLine(std::string_view line) {
  line = line.substr(0, platform::kLineLength);
  if (!CouldGiveTime(line)) return {};
  std::array<std::string_view, 7> words;  // words 1 to 6 of the line; [0] is unused
  std::size_t pos = 0;
  for (std::size_t n = 1; n < words.size(); ++n) words[n] = util::NextWord(line, pos, Blank());
  const auto timeAfter = [&](std::size_t n) {
    return words[n].starts_with(kCalled) ? words[n + 2] : std::string_view();
  };
  // Later stores override earlier ones: word 4 wins over word 2, word 2 over word 3.
  return {timeAfter(3), timeAfter(2), timeAfter(4)};
}

void ExamineCallersLine(std::string_view line, TimeSlot& slot) {
  for (std::string_view word : TimeWordsOfLine(line)) {
    std::copy_n(word.begin(), std::min(word.size(), slot.size()), slot.begin());
  }
}

TimeSlot ScanCallersFile(platform::FileHandle file, std::string_view name, std::size_t blockSize) {
  std::vector<char> buffer(blockSize);
  const std::uint64_t logicalEnd = LogicalEnd(file, name, buffer);
  BackwardReader reader{file, name, buffer, logicalEnd, logicalEnd, {}};
  TimeSlot slot{};
  unsigned settled = 0;
  // Examines the line from `start` to `end` (its CR, or the logical end), after the CR before
  // it: an LF right after that CR is no part of the line.
  const auto examine = [&](std::uint64_t start, std::uint64_t end, bool afterCr) {
    if (afterCr && start < end && Bytes(reader, start, start + 1)[0] == util::kLineFeed) ++start;
    if (start >= end) return;
    const std::uint64_t shown = std::min<std::uint64_t>(end, start + platform::kLineLength);
    SettleBackwards(TimeWordsOfLine(Bytes(reader, start, shown)), slot, settled);
  };

  // The latest line not yet examined ends at `pending`; its start lies in this window or before.
  std::uint64_t pending = logicalEnd;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> lines;
  while (settled != kAllSettled) {
    if (!PreviousWindow(reader)) {
      examine(0, pending, false);
      break;
    }
    const char* first = reader.window.data();
    const char* last = first + (reader.windowEnd - reader.windowStart);
    const auto offset = [&](const char* at) {
      return reader.windowStart + static_cast<std::uint64_t>(at - first);
    };
    const char* lastCr = FindLast(first, last, util::kCarriageReturn);
    if (lastCr == nullptr) continue;  // the pending line began further back
    examine(offset(lastCr) + 1, pending, true);

    // The lines wholly in the window: only those that contain "called" can matter.
    lines.clear();
    const std::string_view inside(first, static_cast<std::size_t>(lastCr - first));
    for (std::size_t at = inside.find(kCalled); at != std::string_view::npos;) {
      const char* hit = first + at;
      const char* lineEnd = static_cast<const char*>(
          std::memchr(hit, util::kCarriageReturn, static_cast<std::size_t>(lastCr + 1 - hit)));
      // A line whose start lies before the window is the next pending one.
      if (const char* crBefore = FindLast(first, hit, util::kCarriageReturn)) {
        const char* lineStart = crBefore + 1;
        if (*lineStart == util::kLineFeed) ++lineStart;  // lineStart <= hit, which is no LF
        const std::string_view line(lineStart, static_cast<std::size_t>(lineEnd - lineStart));
        if (CouldGiveTime(line)) lines.emplace_back(offset(lineStart), offset(lineEnd));
      }
      at = inside.find(kCalled, static_cast<std::size_t>(lineEnd - first));
    }
    for (auto line = lines.rbegin(); line != lines.rend() && settled != kAllSettled; ++line) {
      examine(line->first, line->second, false);  // their LF is already skipped
    }
    pending = offset(static_cast<const char*>(
        std::memchr(first, util::kCarriageReturn, static_cast<std::size_t>(last - first))));
  }
  return slot;
}

std::string TimeOnFromSlot(const TimeSlot& slot) {
  const std::int32_t time =
      util::ParseTimeByPicture("HH:mm", std::string_view(slot.data(), slot.size()));
  return util::Cut(util::FormatTimeByPicture("HH:mm te", time), 8);
}

std::string CallDateFromDateText(std::string_view monthAndDay) {
  const auto month = static_cast<std::int16_t>(IntegerOrZero(monthAndDay.substr(0, 2)));
  const std::string_view name = month >= 1 && month <= 12 ? util::MonthNames[month] : "";
  const std::string day(monthAndDay.substr(std::min<std::size_t>(3, monthAndDay.size()), 2));
  return util::Cut(util::Cut(name, 3) + " " + day, 8);
}

void ScanCallersLog() {
  platform::FileHandle file = platform::kNoHandle;
  std::string path;
  if (platform::OpenForReadingAnyCase(Config.bbsDir + "CALLERS.TMP", file, path) != 0) {
    run::FatalError(run::kNoCallersLog);
  }
  const TimeSlot slot = ScanCallersFile(file, path);
  if (const int error = platform::CloseFileHandle(file); error != 0) {
    platform::FailOnOsError(error, "close failed", path);
  }
  NewCaller.timeOn = TimeOnFromSlot(slot);
  NewCaller.callDate = CallDateFromDateText(util::FormatToday("mm/dd"));
}

}  // namespace tally::input
