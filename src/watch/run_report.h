// The watcher's report: one line for each run, which says what came of it in words a sysop
// can act on, and which nothing found in the board can turn into terminal control.
#pragma once

#include <string>
#include <string_view>

#include "platform/watch.h"

namespace tally::watch {

// At most this many characters a line, the line end left out.
constexpr std::size_t kReportWidth = 200;

// "tally-watch: <text>" and a line end: every byte outside printable ASCII shown as \xNN, and
// a longer line cut, which its end says.
std::string WatcherLine(std::string_view text);

// The line for one outcome: "tally-watch: <when> <directory>: <outcome>".
std::string ReportLine(std::string_view when, std::string_view directory, std::string_view outcome);

// What the run said of itself: its lines, each fatal error as its screen message (without
// "tally: " and " Program Halting!!!"), joined by "; ".
std::string RunWords(std::string_view output);

// Whether the run ended on a fatal error: tally then ends with exit code 0 all the same.
bool EndedOnFatalError(std::string_view output);

// Why the run failed, never empty; "" where it completed.
std::string FailureReason(const platform::ProgramRun& run, std::string_view program);

// "done", "done: <what it said>", or "failed: <why>".
std::string RunOutcome(const platform::ProgramRun& run, std::string_view program);

}  // namespace tally::watch
