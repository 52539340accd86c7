// The host's two files: the door file's caller, and the callers log's time for that caller.
#include <cstdint>

#include "check/check_report.h"
#include "files/board_files.h"
#include "files/text_input.h"
#include "input/callers_log.h"
#include "input/door_info.h"
#include "input/leave_off.h"
#include "input/options.h"
#include "list/caller_list.h"
#include "list/roll_up.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "util/text.h"
#include "util/time_parse.h"

namespace tally::check {

namespace {

// Whether the line logs the caller named `name` (letter case aside) as called: the place of
// "called" among its blank-separated words (from 1), right after the name's; else 0.
int CalledAfterName(std::string_view line, std::string_view name) {
  // The line must be longer than the name, which keeps the comparison below inside it, and a blank
  // must follow the name: otherwise the caller ANN would be found in a line that begins with ANNA.
  if (name.empty() || line.size() <= name.size() || line[name.size()] != ' ') return 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (util::AsciiUpper(line[i]) != util::AsciiUpper(name[i])) return 0;
  }
  const util::CharSet blanks = util::MakeCharSet(" ");
  unsigned nameWords = 0;
  for (std::size_t pos = 0; !util::NextWord(name, pos, blanks).empty();) ++nameWords;
  return util::NthWord(nameWords + 1, line, blanks).starts_with("called")
             ? static_cast<int>(nameWords + 1)
             : 0;
}

// What reading the log line by line finds: its last line that gives a time, and the last line
// that logs the caller as called.
struct LogLines {
  std::string lastWithTime;
  std::string callersOwn;
  int calledAt = 0;  // the place of "called" among the words of the caller's own line
  // True when the caller's own line comes after the last line with a time and gives none itself,
  // so the time a run shows belongs to an earlier line.
  bool ownAfterLastWithTime = false;
};

// A log that cannot be opened gives empty lines, which CheckCallerAgainstLog takes as nothing to
// compare. Each match overwrites the one before, so what stays is the last of its kind.
LogLines ReadLogLines(const std::string& path, std::string_view name) {
  LogLines found;
  files::TextInput file;
  if (files::OpenText(file, path) != 0) return found;
  while (!files::AtEnd(file)) {
    const std::string line = files::ReadLine(file);
    bool givesTime = false;
    for (const std::string_view word : input::TimeWordsOfLine(line)) givesTime |= !word.empty();
    // The time is looked at before the caller's name, so that a line that is his and also gives a
    // time ends with the flag false. With "ANN called at 10:15" followed by "JO VAN DER BERG
    // called at 10:20", and Berg as the caller, "called" is the fifth word of the second line and
    // gives no time: Ann's line stays the last with a time, `calledAt` is 5 and the flag is true.
    if (givesTime) {
      found.lastWithTime = line;
      found.ownAfterLastWithTime = false;
    }
    if (const int at = CalledAfterName(line, name); at != 0) {
      found.callersOwn = line;
      found.calledAt = at;
      found.ownAfterLastWithTime = !givesTime;
    }
  }
  files::CloseText(file);
  return found;
}

// Words for 1 to 7, digits from there on: 5 gives "fifth", 8 gives "8th". The bounds keep the
// index inside the table.
std::string Ordinal(int n) {
  static constexpr const char* kWords[] = {"",       "first", "second", "third",
                                           "fourth", "fifth", "sixth",  "seventh"};
  return n >= 1 && n <= 7 ? kWords[n] : std::to_string(n) + "th";
}

// Where the log's last line with a time is not the door file's caller's: whose time the run
// takes, and why.
void CheckCallerAgainstLog(Report& report, const std::string& shown, const LogLines& log,
                           const input::DoorInfoRecord& caller, const std::string& timeOn) {
  const std::string name = util::TrimBoth(caller.callerName);
  // Nothing to tell when the door file has no name, when no line gives a time, or when the last
  // line with a time is the caller's own, which is how it should be.
  if (name.empty() || log.lastWithTime.empty() || CalledAfterName(log.lastWithTime, name) != 0) {
    return;
  }
  const std::string taken = "the run shows " + util::TrimBoth(timeOn) + ", the time of " +
                            Visible(log.lastWithTime) + ", for " + Visible(name);
  // Two different causes end in a wrong time. Here the caller's line is the newer one but its time
  // is not taken, because his name has too many words, and no setting helps. Below, his line is
  // older or not in the log at all, which points to a door file and a log that are not of the same
  // call.
  if (log.ownAfterLastWithTime) {
    report.warnings.push_back(
        {shown + "'s line for the door file's caller, " + Visible(log.callersOwn) +
             ", gives no time: \"called\" is its " + Ordinal(log.calledAt) +
             " word, and a run takes the time two words after \"called\" only where it is the "
             "second, third or fourth; " +
             taken,
         "nothing in TALLY.CFG mends it: a run takes the caller's own time only where the name "
         "has at most three words"});
    return;
  }
  report.warnings.push_back(
      {"the last line of " + shown + " that gives a time, " + Visible(log.lastWithTime) +
           ", is not the door file's caller's: " + taken,
       "line 7 must name the directory where the board writes both MGDOORS.DAT and CALLERS.TMP "
       "for the same call"});
}

}  // namespace

// `caller` may be used only when `found` comes back true. It is set false first and true only
// after the run's own reader has taken the file, so each early return leaves it false.
void CheckDoorInfo(Report& report, const input::ConfigRecord& config, input::DoorInfoRecord& caller,
                   bool& found) {
  // Nothing is put between directory and name: this relies on `bbsDir` ending in its backslash.
  const std::string path = config.bbsDir + std::string(files::kDoorInfoName);
  std::string sample, opened;
  found = false;
  if (const int error = ReadSample(path, true, sample, opened); error != 0) {
    AddFile(report, opened, OpenFailure(error));
    if (!platform::IsNoSuchFile(error)) {
      report.stops.push_back(
          CannotOpen(platform::ShownPath(opened), error, files::kNoDoorInfoFile));
      return;
    }
    bool takes = false;
    report.stops.push_back({platform::ShownPath(path) + " is not there (" +
                                FatalNote(files::kNoDoorInfoFile) + ")" +
                                (platform::CheckDirectory(config.bbsDir, takes) != 0
                                     ? ": " + InDirectory(config.bbsDir) + " does not exist"
                                     : std::string()),
                            "line 7 must name the directory the board writes MGDOORS.DAT to"});
    return;
  }
  CheckLineEnds(report, opened, sample, "the caller's name, level and node are not read", false,
                WrittenBy::kHost);
  CheckEncoding(report, opened, sample, WrittenBy::kHost);
  // The sample served the checks above; this reads the file again as a run does, and a failure now
  // is reported just like one on the first reading.
  if (const int error = input::ReadDoorInfoFile(path, caller, opened); error != 0) {
    AddFile(report, opened, OpenFailure(error));
    report.stops.push_back(CannotOpen(platform::ShownPath(opened), error, files::kNoDoorInfoFile));
    return;
  }
  found = true;
  // Which rule keeps the caller off, by the run's own reading of line 8 and of TALLY.OPT.
  const std::string rule = input::RuleLeavingOff(caller, config, input::ReadOptionsFile().options);
  const bool excluded = !rule.empty();
  const bool byLine8 = input::MatchesExclusionRule(config.exclusionRule, caller.securityLevel);
  // An empty door file is a warning and no stop, because a run completes with it; the file is
  // still listed below, with its empty fields.
  if (sample.empty()) {
    report.warnings.push_back(
        {platform::ShownPath(opened) + " is empty, so the caller has no name, place or level: " +
             (excluded ? "the rule of line 8 leaves such a caller off the list"
                       : "the run puts such a caller on the list"),
         "the board writes the door file for each call: see that its door settings write "
         "MGDOORS.DAT, and that line 7 names the directory it is written to"});
  }
  AddFile(report, opened,
          "there: " + Visible(caller.callerName) + " of " + Visible(caller.callingFrom) +
              ", security level " + Visible(caller.securityLevel) + ", node " +
              std::to_string(caller.nodeNumber) +
              (byLine8    ? ": left off the list by the rule"
               : excluded ? ": left off the list by TALLY.OPT's " + rule
                          : ": put on the list"));
}

namespace {

// Where TALLY.OPT rolls repeats up: whether this caller's call would take his entry's place, by
// the run's own reckoning, with the time the log gives and today's date.
void CheckRollUp(Report& report, const input::ConfigRecord& config,
                 const input::DoorInfoRecord& caller, const input::TimeSlot& slot) {
  const input::OptionsRecord options = input::ReadOptionsFile().options;
  list::ListLines lines;
  // The order saves work: the list is read only when ROLL UP is on. Without a readable list there
  // is no entry to take over, and a caller who is left off never reaches the list.
  if (options.rollUpMinutes <= 0 || list::ReadListFile(lines) != 0 ||
      !input::RuleLeavingOff(caller, config, options).empty()) {
    return;
  }
  input::NewCallerRecord call;
  call.timeOn = input::TimeOnFromSlot(slot);
  call.timeOfDay = util::ParseTimeByPicture("HH:mm", std::string_view(slot.data(), slot.size()));
  const platform::LocalDateTime today = platform::ReadClock();
  // The log's slot gives hours and minutes only, so the date has to come from the clock.
  call.year = today.year;
  call.month = today.month;
  call.day = today.day;
  // Places in `lines` count from 0 and a negative one means that no entry is close enough; the
  // report counts from 1, so 0 is told as place 1.
  const int place = list::RolledUpEntry(lines, caller, call, options.rollUpMinutes);
  if (place < 0) return;
  report.text += "A run now would roll " + Visible(util::TrimBoth(caller.callerName)) +
                 "'s call up into his entry at place " + std::to_string(place + 1) +
                 " of the list, within TALLY.OPT's ROLL UP of " +
                 std::to_string(options.rollUpMinutes) + " minutes.\n";
}

}  // namespace

// `caller` is null when there is no caller to compare with. The log itself is checked all the
// same, and only the comparison with the door file and the roll-up are passed over.
void CheckCallersLog(Report& report, const input::ConfigRecord& config,
                     const input::DoorInfoRecord* caller) {
  const std::string path = config.bbsDir + std::string(files::kCallersLogName);
  std::string sample, opened;
  if (const int error = ReadSample(path, true, sample, opened); error != 0) {
    AddFile(report, opened, OpenFailure(error));
    if (!platform::IsNoSuchFile(error)) {
      report.stops.push_back(CannotOpen(platform::ShownPath(opened), error, files::kNoCallersLog));
      return;
    }
    report.stops.push_back(
        {platform::ShownPath(path) + " is not there (" + FatalNote(files::kNoCallersLog) + ")",
         "the board must keep its callers log as CALLERS.TMP in the directory "
         "of line 7"});
    return;
  }
  const std::string shown = platform::ShownPath(opened);
  CheckLineEnds(report, opened, sample, "the lines that give the log-on time are not found", false,
                WrittenBy::kHost);
  platform::FileHandle handle = platform::kNoHandle;
  std::uint64_t size = 0;
  if (const int error = platform::OpenForReading(opened, handle, size); error != 0) {
    AddFile(report, opened, OpenFailure(error));
    report.stops.push_back(CannotOpen(shown, error, files::kNoCallersLog));
    return;
  }
  const input::TimeSlot slot = input::ScanCallersFile(handle, size, opened);
  // Closed before the slot is looked at, so that the return for a log without a time leaves no
  // handle open, and before ReadLogLines opens the same file again.
  platform::CloseFileHandle(handle);
  // A slot still at its starting value means the scan found no time. A run completes without one
  // and shows none, so this is a warning.
  if (slot == input::TimeSlot{}) {
    AddFile(report, opened, "there, but no line gives a time");
    report.warnings.push_back(
        {shown + " has no line that records a caller as \"called\" with a time two words after "
                 "it: the list shows no log-on time",
         "check that line 7 names the directory of the board's own callers log"});
    return;
  }
  const std::string timeOn = input::TimeOnFromSlot(slot);
  AddFile(report, opened, "there: the last caller logged on at " + timeOn);
  if (caller != nullptr) {
    CheckCallerAgainstLog(report, shown, ReadLogLines(opened, util::TrimBoth(caller->callerName)),
                          *caller, timeOn);
    CheckRollUp(report, config, *caller, slot);
  }
}

}  // namespace tally::check
