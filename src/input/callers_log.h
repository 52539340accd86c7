// CALLERS.TMP, the host's callers log: the last line that records a caller as "called" gives
// the new caller's log-on time, two words after "called".
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tally::input {

struct NewCallerRecord {
  std::string timeOn;    // 8, "HH:mm te" on the 12-hour clock
  std::string callDate;  // the run's date: month abbreviation, a blank, two-digit day
};

inline NewCallerRecord NewCaller;

// Five positions that receive the time word; a shorter word overwrites only its own length.
// It starts as five NULs, which read as no time.
using TimeSlot = std::array<char, 5>;

// One line of the log as the reader holds it (its first 80 characters): when it contains
// "called", words 3, 2 and 4 are tested in that order, and each word that begins with "called"
// stores the word two places after it into the slot.
void ExamineCallersLine(std::string_view line, TimeSlot& slot);

// Streams the log in blocks with memory that does not depend on its size, finding the lines
// worth examining at the speed of a memory search rather than line by line.
struct CallersLogScanner {
  TimeSlot slot{};
  std::string partial;        // the first 80 characters of a line that runs into the next block
  bool skipLineFeed = false;  // the last block ended in CR: an LF at the next block's start goes
  bool ended = false;         // the end-of-file mark (0x1A) was met
};

void ScanCallersBlock(CallersLogScanner& scanner, std::string_view block);

// Examines the log's last line when it has no line end.
void FinishCallersScan(CallersLogScanner& scanner);

// The log-on time that the slot's five positions give under "HH:mm", laid out as "HH:mm te".
std::string TimeOnFromSlot(const TimeSlot& slot);

// "Mar 07" from the date text "03/07".
std::string CallDateFromDateText(std::string_view monthAndDay);

// Reads bbsDir's CALLERS.TMP and the clock into NewCaller; fatal error 6 when the log cannot
// be opened.
void ScanCallersLog();

}  // namespace tally::input
