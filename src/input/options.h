// TALLY.OPT: TALLY's own options, beside TALLY.CFG, whose fifteen lines stay as they are.
//
// DOS text in code page 437, one setting a line: a name, "=", and its value, the name in any
// letter case and with blanks as one; a ";" begins a note that runs to the line's end, and a
// line that holds nothing else is passed over. Without the file, or without a setting, each
// setting has its default, and every run is what it is without TALLY.OPT. A line that is not
// understood (a name that is no setting, a value out of its range) is never taken for
// something else: the run goes on with the default of what it meant, and tally --check names
// the line and its fix. Where a setting stands twice, the later line counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tally::input {

constexpr std::string_view kOptionsName = "TALLY.OPT";

constexpr std::uint64_t kShortestHistory = 10;
constexpr std::uint64_t kLongestHistory = 10'000'000;
constexpr int kSoonestRefresh = 10;          // seconds
constexpr int kLongestRollUp = 7 * 24 * 60;  // a week, in minutes
constexpr int kLatestRefresh = 86'400;       // a day

struct OptionsRecord {
  bool history = false;                   // HISTORY = ON: every call kept in TALLY.HIS
  std::uint64_t historyLength = 100'000;  // HISTORY LENGTH: the calls the history keeps
  // NUMBER SCREENS: the caller-number screens' name; empty (OFF, the default) for none.
  std::string numberScreens;
  int pageRefresh = 0;  // PAGE REFRESH: seconds; 0 for none
  // Who else is kept off the list, after TALLY.CFG's line 8: LEAVE OFF LEVEL rules in line 8's
  // form, LEAVE OFF NAME names (as the door file's, trimmed, any letter case), and LEAVE OFF
  // LOCAL for local calls; each LEAVE OFF line adds one.
  std::vector<std::string> leaveOffLevels;
  std::vector<std::string> leaveOffNames;
  bool leaveOffLocal = false;
  // ROLL UP: a caller's call within this many minutes of his newest entry on the list takes
  // that entry's place; 0 for none.
  int rollUpMinutes = 0;
};

// A line that was not understood: its number, its text as read, why, and the fix.
struct OptionProblem {
  int line = 0;
  std::string text;
  std::string why;
  std::string fix;
};

struct OptionsReading {
  bool found = false;  // the file is there and was read
  int error = 0;       // the open's error, where the file is there and could not be opened
  OptionsRecord options;
  std::vector<std::pair<int, std::string>> settings;  // each line that holds a setting, as read
  std::vector<OptionProblem> problems;
};

// Takes line `lineNumber` (from 1) into the reading: a setting, a note, or a problem.
void ApplyOptionLine(OptionsReading& reading, int lineNumber, std::string_view line);

// Reads TALLY.OPT from the current directory: no file is no problem.
OptionsReading ReadOptionsFile();

// The run's options.
inline OptionsRecord Options;

// The stage: TALLY.OPT into Options; what is not understood keeps its default. A file that is
// there and cannot be opened is the run-time error.
void ReadOptions();

}  // namespace tally::input
