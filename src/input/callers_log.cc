#include "input/callers_log.h"

#include <cstring>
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
constexpr std::size_t kBlockSize = 256 * 1024;

const util::CharSet& Blank() {
  static const util::CharSet blank = util::MakeCharSet(" ");
  return blank;
}

// An empty word changes no position.
void Store(std::string_view word, TimeSlot& slot) {
  if (word.empty()) return;
  std::memcpy(slot.data(), word.data(), std::min(word.size(), slot.size()));
}

std::string_view FirstLineChars(std::string_view line) {
  return line.substr(0, platform::kLineLength);
}

const char* Find(const char* from, const char* to, char byte) {
  return static_cast<const char*>(std::memchr(from, byte, static_cast<std::size_t>(to - from)));
}

// Backwards, byte by byte: it looks only as far back as the line it is in.
const char* FindLast(const char* from, const char* to, char byte) {
  while (to != from) {
    if (*--to == byte) return to;
  }
  return nullptr;
}

const char* FindCalled(const char* from, const char* to) {
  const std::string_view text(from, static_cast<std::size_t>(to - from));
  const std::size_t at = text.find(kCalled);
  return at == std::string_view::npos ? nullptr : from + at;
}

}  // namespace

void ExamineCallersLine(std::string_view line, TimeSlot& slot) {
  line = FirstLineChars(line);
  if (line.find(kCalled) == std::string_view::npos) return;
  const util::CharSet& blank = Blank();
  const auto counts = [&](unsigned n) {
    return util::NthWord(n, line, blank).starts_with(kCalled);
  };
  // Later tests override earlier ones: word 4 wins over word 2, word 2 over word 3.
  if (counts(3)) Store(util::NthWord(5, line, blank), slot);
  if (counts(2)) Store(util::NthWord(4, line, blank), slot);
  if (counts(4)) Store(util::NthWord(6, line, blank), slot);
}

void ScanCallersBlock(CallersLogScanner& scanner, std::string_view block) {
  if (scanner.ended) return;
  const char* pos = block.data();
  const char* end = pos + block.size();
  if (const char* mark = Find(pos, end, util::kEndOfFile)) {
    end = mark;
    scanner.ended = true;
  }
  if (scanner.skipLineFeed && pos < end) {
    scanner.skipLineFeed = false;
    if (*pos == util::kLineFeed) ++pos;
  }
  // Where the next line starts after the CR at `cr`; at the block's end the LF may follow.
  const auto after = [&](const char* cr) {
    const char* next = cr + 1;
    if (next == end) {
      scanner.skipLineFeed = !scanner.ended;
    } else if (*next == util::kLineFeed) {
      ++next;
    }
    return next;
  };
  const auto carry = [&](const char* lineStart) {
    scanner.partial.assign(lineStart,
                           std::min<std::size_t>(end - lineStart, platform::kLineLength));
  };

  // Complete the line that the last block began.
  if (!scanner.partial.empty()) {
    const char* cr = Find(pos, end, util::kCarriageReturn);
    const std::size_t room =
        platform::kLineLength - std::min(platform::kLineLength, scanner.partial.size());
    scanner.partial.append(pos, std::min<std::size_t>(room, (cr == nullptr ? end : cr) - pos));
    if (cr == nullptr) return;
    ExamineCallersLine(scanner.partial, scanner.slot);
    scanner.partial.clear();
    pos = after(cr);
  }

  while (pos < end) {
    const char* hit = FindCalled(pos, end);
    if (hit == nullptr) {
      const char* lastCr = FindLast(pos, end, util::kCarriageReturn);
      carry(lastCr == nullptr ? pos : after(lastCr));
      return;
    }
    const char* crBefore = FindLast(pos, hit, util::kCarriageReturn);
    const char* lineStart = crBefore == nullptr ? pos : after(crBefore);
    const char* lineEnd = Find(hit, end, util::kCarriageReturn);
    if (lineEnd == nullptr) {
      carry(lineStart);
      return;
    }
    if (static_cast<std::size_t>(hit - lineStart) + kCalled.size() <= platform::kLineLength) {
      ExamineCallersLine(std::string_view(lineStart, lineEnd - lineStart), scanner.slot);
    }
    pos = after(lineEnd);
  }
}

void FinishCallersScan(CallersLogScanner& scanner) {
  ExamineCallersLine(scanner.partial, scanner.slot);
  scanner.partial.clear();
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
  const std::string path = platform::FindIgnoringCase(Config.bbsDir + "CALLERS.TMP");
  platform::FileHandle handle = platform::kNoHandle;
  if (platform::OpenForReading(path, handle) != 0) run::FatalError(run::kNoCallersLog);
  CallersLogScanner scanner;
  std::vector<char> block(kBlockSize);
  while (!scanner.ended) {
    std::size_t got = 0;
    if (const int error = platform::ReadBytes(handle, block.data(), block.size(), got);
        error != 0) {
      platform::FailOnOsError(error, "read failed", path);
    }
    if (got == 0) break;
    ScanCallersBlock(scanner, std::string_view(block.data(), got));
  }
  if (const int error = platform::CloseFileHandle(handle); error != 0) {
    platform::FailOnOsError(error, "close failed", path);
  }
  FinishCallersScan(scanner);
  NewCaller.timeOn = TimeOnFromSlot(scanner.slot);
  NewCaller.callDate = CallDateFromDateText(util::FormatToday("mm/dd"));
}

}  // namespace tally::input
