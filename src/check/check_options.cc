// TALLY.OPT as a run reads it, and the history it keeps. A board without TALLY.OPT is checked as
// it always was: the report says nothing of it.
#include "check/check_report.h"
#include "files/board_files.h"
#include "input/level_rule.h"
#include "input/options.h"
#include "list/call_history.h"
#include "platform/file_system.h"
#include "util/text.h"

namespace tally::check {

namespace {

// The history as the runs find it: its calls, its last number, and the lines that are no call.
void CheckHistory(Report& report, const input::OptionsRecord& options) {
  const std::string name(files::kHistoryName);
  list::HistoryReader reader;
  // A history that is not there is no problem, as a run makes it. Any other failure is a stop,
  // because a run would end on it before listing the call.
  if (const int error = list::OpenHistory(reader, name); error != 0) {
    if (platform::IsNoSuchFile(error)) {
      AddFile(report, name, "not there yet: the first call a run records makes it");
      return;
    }
    AddFile(report, name, OpenFailure(error));
    report.stops.push_back({name + " " + OpenFailure(error) +
                                ": a run stops with a run-time error before it lists the call",
                            "make it a file the board's account may read and write, or move it "
                            "away: the next call starts a new one at number 1"});
    return;
  }
  std::uint64_t calls = 0;
  list::HistoryCall last, call;
  // PreviousCall goes backwards from the newest call, so the first one it gives is the last one
  // recorded, and only that one is kept. For calls numbered 5, 6 and 7 it gives 7 first: `last`
  // stays 7, `calls` ends at 3 and the next number is 8.
  while (list::PreviousCall(reader, call)) {
    if (calls++ == 0) last = call;
  }
  AddFile(report, name,
          calls == 0 ? "there, with no call yet"
                     : "there: " + util::WithThousands(calls) + (calls == 1 ? " call" : " calls") +
                           ", the last numbered " + util::WithThousands(last.number) + " on " +
                           list::IsoMoment(last) + "; the next call is number " +
                           util::WithThousands(last.number + 1));
  // Looked at only after the loop, when the reader has been through the whole history and has
  // counted the lines it passed over.
  if (reader.damaged > 0) {
    report.warnings.push_back(
        {name + " holds " + util::WithThousands(reader.damaged) +
             (reader.damaged == 1 ? " line that is" : " lines that are") +
             " no whole call (cut short, changed, or another program's text): runs and tally "
             "--history pass over them, and go on numbering from the last whole call",
         "nothing is needed; to be rid of them, the next time the history is over its length "
         "by a tenth a run keeps its newest " +
             util::WithThousands(options.historyLength) + " whole calls"});
  }
}

}  // namespace

void CheckOptions(Report& report, const input::ConfigRecord& config) {
  const input::OptionsReading reading = input::ReadOptionsFile();
  const std::string name(input::kOptionsName);
  // Not found and no error means the board has no TALLY.OPT, and the report stays silent. The
  // error is part of the test because a file that is there but cannot be read must go on to the
  // warning below.
  if (!reading.found && reading.error == 0) return;
  // A warning and no stop, since a run goes on with the defaults. The return leaves out the
  // settings and the history, as nothing was read to describe.
  if (reading.error != 0) {
    AddFile(report, name, OpenFailure(reading.error));
    report.warnings.push_back(
        {name + " " + OpenFailure(reading.error) + ": a run goes on with every option's default",
         "make " + name + " a file the board's account may read"});
    return;
  }
  AddFile(report, name, "there");
  report.text += "\n" + name + ", TALLY's own options, as a run reads them:\n";
  for (const auto& [number, text] : reading.settings) {
    report.text += "  line " + std::to_string(number) + ": " + Visible(text) + "\n";
  }
  const input::OptionsRecord& options = reading.options;
  report.text += options.history ? "The history: kept in TALLY.HIS, its newest " +
                                       util::WithThousands(options.historyLength) + " calls.\n"
                                 : "The history: not kept (HISTORY = ON keeps it).\n";
  if (options.pageRefresh > 0) {
    report.text += "The web page loads itself anew every " + std::to_string(options.pageRefresh) +
                   " seconds.\n";
  }
  for (const std::string& rule : options.leaveOffLevels) {
    report.text += "TALLY.OPT leaves off " + input::LevelRuleInWords(input::ReadLevelRule(rule)) +
                   " (LEAVE OFF LEVEL " + rule + ").\n";
  }
  // Inside this loop `name` is a caller's name and hides the file's; the problems further down use
  // the file's again.
  for (const std::string& name : options.leaveOffNames) {
    report.text += "TALLY.OPT leaves off the caller named " + Visible(name) +
                   ", in any letter case (LEAVE OFF NAME).\n";
  }
  if (options.leaveOffLocal) {
    report.text += "TALLY.OPT leaves off local calls, whose speed is LOCAL (LEAVE OFF LOCAL).\n";
  }
  if (options.rollUpMinutes > 0) {
    report.text += "A caller's call within " + std::to_string(options.rollUpMinutes) +
                   " minutes of his newest entry on the list takes that entry's place at its "
                   "head (ROLL UP).\n";
  }
  // The reader supplies the reason and the fix for each line it could not take; here they only get
  // the line number and the file's name. They are added before the return for a board without a
  // history, so that such a board hears of them too.
  for (const input::OptionProblem& problem : reading.problems) {
    report.warnings.push_back({"line " + std::to_string(problem.line) + " of " + name + ", " +
                                   Visible(problem.text) + ": " + problem.why,
                               problem.fix});
  }
  // All that follows depends on the history being kept: without it neither TALLY.HIS nor the
  // caller-number screens are reported, even where a name for those screens is set.
  if (!options.history) return;
  CheckHistory(report, options);
  if (options.numberScreens.empty()) return;
  for (const std::string_view extension :
       {files::kColourScreenExtension, files::kPlainScreenExtension}) {
    AddFile(report, config.displayDir + options.numberScreens + std::string(extension),
            "the caller-number screen, replaced by each run");
  }
}

}  // namespace tally::check
