// The parts of tally --check: the report they fill in, what they share, and what each looks at.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/fatal_error.h"
#include "input/config.h"
#include "input/door_info.h"

namespace tally::check {

struct Problem {
  std::string what;
  std::string fix;  // a command in it can be pasted into the shell as it stands
};

struct Report {
  std::string text;                                        // TALLY.CFG and the rule
  std::vector<std::pair<std::string, std::string>> files;  // each path as shown, and its state
  std::string drive;                                       // the drive and the lock
  std::vector<Problem> stops;                              // each keeps a run from completing
  std::vector<Problem> warnings;  // a run completes, but not as the sysop means it to
};

// Printable ASCII as it is (and, with `keepLineEnds`, the LF), every other byte as \xNN.
std::string Escaped(std::string_view text, bool keepLineEnds);

// The report's lines folded at blanks to `width` columns, each continued under its own text (a
// problem's, a fix's, a table's column); a word longer than that stays whole.
std::string Folded(std::string_view text, std::size_t width);

// A text as it stands, in quotes, escaped: a trailing blank, a tab or a stray CR can be seen.
std::string Visible(std::string_view text);

// "the directory "..."" as a line of TALLY.CFG names it, or "the current directory".
std::string InDirectory(const std::string& directory);

// "fatal error N", the number a run would stop with.
std::string FatalNote(files::FatalErrorCode code);

// A command of this program, named as it was started, so that the fix runs where it is printed:
// "tally --mend", or "C:\TALLY\TALLY.EXE --mend".
std::string Command(std::string_view option);

// A file of the board in the Files table, by its path as the system will look for it.
void AddFile(Report& report, std::string_view path, const std::string& state);

// The first bytes of the file (in any letter case where `anyCase`): 0, or the open's error.
int ReadSample(std::string_view path, bool anyCase, std::string& bytes, std::string& opened);

// Whether the file opens for reading: 0, or the open's error. It is closed again at once.
int OpensForReading(const std::string& path);

// An input that the run could not open, as it stands: "not there" (the only case a command may
// mend: there is nothing to lose), "is not a regular file", or "cannot be read by <account>
// (<reason>)".
std::string OpenFailure(int error);

// The problem for an input that stands there and still cannot be opened, with its fix in words.
Problem CannotOpen(const std::string& shown, int error, files::FatalErrorCode fatal);

// Who writes a file, and so what mends it: the sysop's own (TALLY.CFG, and TALLY.DAT that the
// runs keep), which tally --mend mends; or the host's, written anew after every call, where
// only a setting of the host mends what the next call writes.
enum class WrittenBy { kSysop, kHost };

// A problem where the sample's lines end in LF alone.
void CheckLineEnds(Report& report, const std::string& path, std::string_view bytes,
                   std::string_view consequence, bool stops, WrittenBy writer);

// A problem where the sample looks like UTF-8 rather than code page 437.
void CheckEncoding(Report& report, const std::string& path, std::string_view bytes,
                   WrittenBy writer);

// The whole file: 0, or the open's error.
int ReadWhole(std::string_view path, std::string& bytes);

// The parts, in the order of the report.
bool ReadConfiguration(Report& report, input::ConfigRecord& config);
std::string RuleInWords(std::string_view rule, Report& report);
void CheckDoorInfo(Report& report, const input::ConfigRecord& config, input::DoorInfoRecord& caller,
                   bool& found);
void CheckCallersLog(Report& report, const input::ConfigRecord& config,
                     const input::DoorInfoRecord* caller);
void CheckList(Report& report, bool boardTakesNewFiles);
void CheckScreens(Report& report, const input::ConfigRecord& config);
void CheckErrorLog(Report& report, bool boardTakesNewFiles);
void CheckSharing(Report& report);
void CheckOptions(Report& report, const input::ConfigRecord& config);

// The problems under their heading, each with its fix, after a blank line unless `text` is
// empty; nothing where there are none.
void AppendProblems(std::string& text, std::string_view heading,
                    const std::vector<Problem>& problems);

// The report's last line: whether a run here would complete.
std::string Verdict(const Report& report);

// The whole report, the Files table and the problems in it, as it is printed.
std::string Finished(const Report& report);

}  // namespace tally::check
