/*
 * Fills NewCaller from the host's callers log and the clock. ScanCallersLog opens the log, has
 * ScanCallersFile reduce it to a five-character slot, and makes both the log-on text and the
 * seconds from that slot; the date comes from the clock. TimeWordsOfLine and ExamineCallersLine
 * hold the rule by which one line changes the slot.
 */
#include "input/callers_log.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <vector>

#include "files/board_files.h"
#include "files/fatal_error.h"
#include "files/run_time_error.h"
#include "files/text_input.h"
#include "input/config.h"
#include "input/integer_or_zero.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "util/calendar.h"
#include "util/cp437.h"
#include "util/picture.h"
#include "util/text.h"
#include "util/time_parse.h"

namespace tally::input {

namespace {

constexpr std::string_view kCalled = "called";

const util::CharSet& Blank() {
  static const util::CharSet blank = util::MakeCharSet(" ");
  return blank;
}

// Whether word 2, 3 or 4 of the line (blank-separated, as TimeWordsOfLine reads it) begins with
// "called". A log can mention "called" in millions of lines that never count; this lets them
// pass without building their words.
bool CouldGiveTime(std::string_view line) {
  line = line.substr(0, files::kLineLength);
  int word = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ' || (i > 0 && line[i - 1] != ' ')) continue;
    // A fifth word cannot count, so a long line is given up here.
    if (++word > 4) return false;
    if (word >= 2 && line.substr(i, kCalled.size()) == kCalled) return true;
  }
  return false;
}

}  // namespace

// In "Bob Smith called at 21:15" word 3 matches and gives word 5, "21:15"; the other two entries
// stay empty. Word 4 can point as far as word 6, hence the size of the array. The match is on the
// exact lower-case prefix, so "called:" counts and "Called" does not. The results are views, so
// the line's text must outlive them.
std::array<std::string_view, 3> TimeWordsOfLine(std::string_view line) {
  line = line.substr(0, files::kLineLength);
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

// The slot is not cleared between words: "9:05" stored over "21:15" leaves "9:055". A longer word
// is cut, so "21:15:30" stores "21:15".
void ExamineCallersLine(std::string_view line, TimeSlot& slot) {
  for (std::string_view word : TimeWordsOfLine(line)) {
    std::copy_n(word.begin(), std::min(word.size(), slot.size()), slot.begin());
  }
}

std::string TimeOnFromSlot(const TimeSlot& slot) {
  const std::int32_t time =
      util::ParseTimeByPicture("HH:mm", std::string_view(slot.data(), slot.size()));
  return util::Cut(util::FormatTimeByPicture("HH:mm te", time), 8);
}

// For "03/07" the month is 3 and the day is the two characters from position 3, giving "Mar 07". A
// month outside 1 to 12 gives an empty name instead of indexing outside the table, and the min
// keeps substr from throwing on a text shorter than three characters.
std::string CallDateFromDateText(std::string_view monthAndDay) {
  const auto month = static_cast<std::int16_t>(IntegerOrZero(monthAndDay.substr(0, 2)));
  const std::string_view name = month >= 1 && month <= 12 ? util::MonthNames[month] : "";
  const std::string day(monthAndDay.substr(std::min<std::size_t>(3, monthAndDay.size()), 2));
  return util::Cut(util::Cut(name, 3) + " " + day, 8);
}

void ScanCallersLog() {
  platform::FileHandle file = platform::kNoHandle;
  std::uint64_t size = 0;
  std::string path;
  if (files::OpenForReadingAnyCase(Config.bbsDir + std::string(files::kCallersLogName), file, size,
                                   path) != 0) {
    files::FatalError(files::kNoCallersLog);
  }
  const TimeSlot slot = ScanCallersFile(file, size, path);
  if (const int error = platform::CloseFileHandle(file); error != 0) {
    files::FailOnOsError(error, "close failed", path);
  }
  NewCaller.timeOn = TimeOnFromSlot(slot);
  // Parsed from the same slot with the same picture as timeOn, so the number and the text agree.
  NewCaller.timeOfDay =
      util::ParseTimeByPicture("HH:mm", std::string_view(slot.data(), slot.size()));
  // One reading of the clock for the date and its year.
  const platform::LocalDateTime today = platform::ReadClock();
  NewCaller.year = today.year;
  NewCaller.month = today.month;
  NewCaller.day = today.day;
  NewCaller.callDate = CallDateFromDateText(
      util::FormatDateByPicture("mm/dd", util::DayNumber(today.day, today.month, today.year)));
}

}  // namespace tally::input
