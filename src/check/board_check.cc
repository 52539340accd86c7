#include "check/board_check.h"

#include "check/check_report.h"
#include "files/board_files.h"
#include "files/process_end.h"
#include "files/run_time_error.h"
#include "platform/file_system.h"
#include "util/picture.h"

namespace tally::check {

// The report as it may reach a terminal: every byte but printable ASCII and the line ends that
// a board's file or a path brought in (an escape sequence, a bell, the 8-bit CSI, code page 437
// that a terminal would take for something else) as \xNN, whatever part of the report it is
// in. The report's own words are ASCII. Every line fits 79 columns, as a DOS box's window or a
// terminal of 80 shows it.
void PrintReport(const std::string& report) {
  // Folded after the escaping, which makes a byte four columns wide.
  const std::string text = Folded(Escaped(report, true), 79);
  if (const int error = platform::WriteBytes(platform::StandardOutput(), text.data(), text.size());
      error != 0) {
    files::FailOnOsError(error, "write failed", "standard output");
  }
}

Report BoardReport() {
  util::UpperCaseAmPm = true;  // as in a run
  Report report;
  input::ConfigRecord config;
  if (ReadConfiguration(report, config)) {
    report.text += "\nThe security rule: " + RuleInWords(config.exclusionRule, report) + ".\n";
    bool boardTakesNewFiles = false;
    platform::CheckDirectory("", boardTakesNewFiles);
    AddFile(report, files::kConfigName, "there");
    input::DoorInfoRecord caller;
    bool found = false;
    CheckDoorInfo(report, config, caller, found);
    CheckCallersLog(report, config, found ? &caller : nullptr);
    CheckList(report, boardTakesNewFiles);
    CheckScreens(report, config);
    CheckErrorLog(report, boardTakesNewFiles);
    CheckOptions(report, config);
    CheckSharing(report);
  }
  return report;
}

void CheckBoard() {
  const Report report = BoardReport();
  PrintReport(Finished(report));
  files::EndProcess(report.stops.empty() ? 0 : 1);
}

}  // namespace tally::check
