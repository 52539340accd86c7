// CALLERS.TMP, the host's callers log: the last line that records a caller as "called" gives
// the new caller's log-on time, two words after "called".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "util/byte_mask.h"

namespace tally::input {

struct NewCallerRecord {
  std::string timeOn;    // 8, "HH:mm te" on the 12-hour clock
  std::string callDate;  // the run's date: month abbreviation, a blank, two-digit day
  // What the two texts were made from, for the history: the run's date with its year, and the
  // log-on time in seconds from midnight, or -1 where the log gave none.
  int year = 0;
  int month = 0;
  int day = 0;
  std::int32_t timeOfDay = -1;
};

inline NewCallerRecord NewCaller;

// Five positions that receive the time word; a shorter word overwrites only its own length.
// It starts as five NULs, which read as no time.
using TimeSlot = std::array<char, 5>;

// The time words that one line of the log (its first 80 characters, as the reader holds it)
// stores into the slot, in the order they are stored. When the line contains "called", words
// 3, 2 and 4 are tested in that order, and each word that begins with "called" stores the word
// two places after it; an empty entry stores nothing.
std::array<std::string_view, 3> TimeWordsOfLine(std::string_view line);

// Reading forwards: the line's time words stored into the slot, each over the slot's leading
// positions.
void ExamineCallersLine(std::string_view line, TimeSlot& slot);

// The slot that the whole log of `size` bytes gives, read up to its first end-of-file mark,
// starting from five NULs: exactly what reading forwards line by line gives. The log is read
// once, in blocks, with memory that does not depend on its size. `name` is for messages.
TimeSlot ScanCallersFile(platform::FileHandle file, std::uint64_t size, std::string_view name);

// The same in blocks of `blockSize`, its bytes looked at with `kernel` (the portable one where
// the processor lacks it).
TimeSlot ScanCallersFileWith(platform::FileHandle file, std::uint64_t size, std::string_view name,
                             std::size_t blockSize, util::MaskKernel kernel);

// The log-on time that the slot's five positions give under "HH:mm", laid out as "HH:mm te".
std::string TimeOnFromSlot(const TimeSlot& slot);

// "Mar 07" from the date text "03/07".
std::string CallDateFromDateText(std::string_view monthAndDay);

// Reads bbsDir's CALLERS.TMP and the clock into NewCaller; fatal error 6 when the log cannot
// be opened.
void ScanCallersLog();

}  // namespace tally::input
