// What a run writes: the list and its temporary, the two screens, the error log.
#include <algorithm>

#include "check/check_report.h"
#include "files/board_files.h"
#include "files/replacement_trial.h"
#include "files/run_time_error.h"
#include "files/text_input.h"
#include "list/caller_list.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace tally::check {

namespace {

// The fix for a replacement that its rename or its bytes would stop.
std::string FixFor(const files::ReplacementTrial& trial, std::string_view shown) {
  switch (trial.obstacle) {
    case files::Obstacle::kDriveFull:
      return "make room on the drive that holds " + std::string(shown);
    case files::Obstacle::kStickyDirectory:
      return "its directory is sticky (mode 1777, as /tmp is), so only the file's owner may "
             "replace it: give " +
             std::string(shown) + " to the user that runs tally, or remove the sticky bit";
    case files::Obstacle::kUnchangeable:
      return "take away its immutable or append-only attribute: chattr -i -a " + std::string(shown);
    default: return "mend what the system says, then check again";
  }
}

// A run that would end in a run-time error at the commit of a replacement: the check quotes it.
Problem WouldEndInRunTimeError(const files::ReplacementTrial& trial, const std::string& path) {
  const std::string shown = platform::ShownPath(path);
  return {shown + " cannot be replaced: a run ends in \"" +
              files::OsErrorLine(trial.error, trial.call, path) + "\"",
          FixFor(trial, shown)};
}

// Tries the replacement a run would make of one screen and sorts the outcome. An obstacle met
// after the creation is quoted as a run-time error; a failed creation carries the number in
// `fatal`, with a fix chosen by its cause. Each path adds one row and at most one stop.
void CheckScreen(Report& report, const input::ConfigRecord& config, std::string_view extension,
                 files::FatalErrorCode fatal, bool directoryTakesNewFiles) {
  // Nothing is put between directory and name, so displayDir must already end in its separator, or
  // be empty for the current directory.
  const std::string path = config.displayDir + config.displayName + std::string(extension);
  const std::string shown = platform::ShownPath(path);
  const bool there = OpensForReading(path) == 0;
  const files::ReplacementTrial trial = files::TryReplacement(path, files::Permissions::kTargets);
  if (trial.obstacle == files::Obstacle::kNone) {
    AddFile(report, path,
            trial.inPlace ? "there; written over in place, as its directory takes no new file"
            : there       ? "there; replaced by each run"
                          : "not there yet; made by the next run");
    return;
  }
  // Obstacles other than a failed creation come up at the commit, where a run ends in a run-time
  // error without a fatal number, so they leave here; the branches below have to handle
  // kCannotCreate alone.
  if (trial.obstacle != files::Obstacle::kCannotCreate) {
    AddFile(report, path, "cannot be replaced");
    report.stops.push_back(WouldEndInRunTimeError(trial, path));
    return;
  }
  // A full drive is looked for first: its remedy is room, and the branches below would blame
  // permissions for the same failure.
  if (platform::IsDiskFull(trial.error)) {
    AddFile(report, path, "cannot be made");
    report.stops.push_back({shown + " cannot be made: the drive is full (" +
                                platform::DescribeOsError(trial.error) + "; " + FatalNote(fatal) +
                                ")",
                            "make room on the drive that holds " + InDirectory(config.displayDir)});
  } else if (!directoryTakesNewFiles && !there) {
    // Both conditions are needed: with a file already there, the advice has to be about that file,
    // so a closed directory alone goes to the last branch.
    AddFile(report, path, "cannot be made");
    report.stops.push_back(
        {shown + " cannot be made: its directory takes no new file (" + FatalNote(fatal) + ")",
         "let the user that runs tally make files in " + InDirectory(config.displayDir)});
  } else {
    // What is left is a drive with room where a file is there or the directory does take new
    // files. The advice differs by whether read-only is an attribute of the file.
    AddFile(report, path, "may not be replaced");
    report.stops.push_back(
        {shown + " may not be replaced (" + platform::DescribeOsError(trial.error) + "; " +
             FatalNote(fatal) + ")",
         platform::ReadOnlyIsAnAttribute()
             ? "remove what stands there, or take away the file's read-only attribute: attrib -r " +
                   shown
             : std::string("remove what stands there, or let the user that runs tally write the "
                           "file")});
  }
}

// The lines of the list as a run reads them, all of them, not only the ten it keeps.
std::vector<std::string> AllListLines(const std::string& list) {
  // The whole file is read so that CheckListShape can give the true number of lines. A list that
  // does not open yields no lines, and so no warning.
  std::vector<std::string> lines;
  files::TextInput file;
  if (files::OpenText(file, list) != 0) return lines;
  while (!files::AtEnd(file)) lines.push_back(files::ReadLine(file));
  files::CloseText(file);
  return lines;
}

// What the runs would make of a list that another program wrote (another board's, with other
// separators), and of one longer than ten lines.
void CheckListShape(Report& report, const std::string& list) {
  const std::vector<std::string> lines = AllListLines(list);
  std::size_t foreign = 0;
  std::string first;
  for (std::size_t i = 0; i < lines.size() && i < list::kListLength; ++i) {
    // TALLY writes seven fields, with a "_" after each but the last.
    if (!lines[i].empty() && std::count(lines[i].begin(), lines[i].end(), '_') < 6) {
      // The first such line is kept to be quoted, so that the sysop can recognise the list. A line
      // such as "X 1200 14:05" has no "_" and counts; one with six or more passes, and an empty
      // line is a free place.
      if (foreign++ == 0) first = lines[i];
    }
  }
  if (foreign > 0) {
    report.warnings.push_back(
        {list + " is not a list of TALLY's: " + std::to_string(foreign) + " of its lines (the " +
             "first " + Visible(first) + ") lack the six \"_\" that part a caller's seven " +
             "fields, as another board's list would; the screens show each such line whole in " +
             "the name column, cut to 22 characters, and nothing in the others",
         "keep that list elsewhere under another name, and start " + list +
             " as an empty file: the board's next callers fill it"});
  }
  if (lines.size() > list::kListLength) {
    report.warnings.push_back({list + " has " + std::to_string(lines.size()) +
                                   " lines: a run reads the first ten, " +
                                   "and the next caller's run keeps nine of them, so lines " +
                                   std::to_string(list::kListLength) + " to " +
                                   std::to_string(lines.size()) + " are dropped",
                               "nothing to do where that is what you want; else keep a copy of " +
                                   list + " before the next call"});
  }
}

}  // namespace

// Works from the list to its replacement: it must open, be read, let its temporary be made, and
// then give way to it. A failed stage before the last returns, while line ends, encoding and shape
// add warnings and let the check go on.
void CheckList(Report& report, bool boardTakesNewFiles) {
  const std::string list(files::kListName);
  const std::string temporary(files::kListTemporaryName);
  std::string sample, opened;
  if (const int error = ReadSample(list, false, sample, opened); error != 0) {
    AddFile(report, list, OpenFailure(error));
    report.stops.push_back(
        platform::IsNoSuchFile(error)
            ? Problem{list + " is not there (" + FatalNote(files::kCannotOpenCallerList) + ")",
                      "make an empty one before the first run: " + platform::EmptyFileCommand(list)}
            : CannotOpen(list, error, files::kCannotOpenCallerList));
    return;
  }
  CheckLineEnds(report, list, sample, "the old callers are lost from the list", false,
                WrittenBy::kSysop);
  CheckEncoding(report, list, sample, WrittenBy::kSysop);
  list::ListLines lines;
  if (const int error = list::ReadListFile(lines); error != 0) {
    AddFile(report, list, OpenFailure(error));
    report.stops.push_back(CannotOpen(list, error, files::kCannotOpenCallerList));
    return;
  }
  const auto callers = std::count_if(lines.begin(), lines.end(),
                                     [](const std::string& line) { return !line.empty(); });
  AddFile(report, list, "there: " + std::to_string(callers) + " of ten places filled");
  CheckListShape(report, list);
  // `takes` is there to satisfy the call and is not looked at: success alone says that a directory
  // stands at the temporary's name, which blocks the file a run would make there.
  bool takes = false;
  const bool directoryThere = platform::CheckDirectory(temporary, takes) == 0;
  // A stale new list that the run may not take away, in a sticky directory, or unchangeable.
  const bool staleKept = files::RenameOntoObstacle(temporary) != files::Obstacle::kNone;
  // Any one of the three is enough. Where several hold, the fix names the first: with a closed
  // directory and a stale temporary, it is about the directory.
  if (!boardTakesNewFiles || directoryThere || staleKept) {
    AddFile(report, temporary, "cannot be made");
    report.stops.push_back(
        {temporary + ", the new list, cannot be made here (" +
             FatalNote(files::kCannotCreateListTemporary) + ")",
         !boardTakesNewFiles ? "let the user that runs tally make files in this directory"
         : directoryThere    ? "remove the directory that stands at " + temporary
                             : "remove " + temporary + ", a new list that a run left"});
    return;
  }
  const files::ReplacementTrial trial =
      files::TryReplacement(list, files::Permissions::kReadOnlyKept);
  // A failed creation is reported against the temporary with its fatal error number, another
  // obstacle as the run-time error at the rename. No row is added, since the list got its own
  // above.
  if (trial.obstacle != files::Obstacle::kNone && !trial.inPlace) {
    report.stops.push_back(trial.obstacle == files::Obstacle::kCannotCreate
                               ? Problem{temporary + ", the new list, cannot be made here (" +
                                             platform::DescribeOsError(trial.error) + "; " +
                                             FatalNote(files::kCannotCreateListTemporary) + ")",
                                         platform::IsDiskFull(trial.error)
                                             ? "make room on the drive that holds the board"
                                             : "mend what the system says, then check again"}
                               : WouldEndInRunTimeError(trial, list));
  }
}

// Both screens share the directory, so it is looked at once. If it is missing, one stop stands for
// both and just the colour screen gets a row; otherwise a stop for the first does not keep the
// second from being checked.
void CheckScreens(Report& report, const input::ConfigRecord& config) {
  bool takes = false;
  if (platform::CheckDirectory(config.displayDir, takes) != 0) {
    AddFile(report,
            config.displayDir + config.displayName + std::string(files::kColourScreenExtension),
            "its directory does not exist");
    report.stops.push_back({InDirectory(config.displayDir) +
                                ", the screens' directory of line 6, does not exist (" +
                                FatalNote(files::kCannotCreateAnsiDisplay) + ")",
                            "make it, or correct line 6"});
    return;
  }
  CheckScreen(report, config, files::kColourScreenExtension, files::kCannotCreateAnsiDisplay,
              takes);
  CheckScreen(report, config, files::kPlainScreenExtension, files::kCannotCreatePlainDisplay,
              takes);
}

namespace {

// Whether the log opens as a fatal error opens it to add an entry (a regular file of one name,
// reached through no link): 0, or the open's error. Nothing is written.
int OpensForItsEntry(const std::string& log) {
  platform::FileHandle handle = platform::kNoHandle;
  const int error = platform::OpenForAppending(log, handle);
  if (error == 0) platform::CloseFileHandle(handle);
  return error;
}

}  // namespace

// Puts two probes together: `opened` tells whether the log takes an entry as it stands, `writable`
// whether ReplaceableError objects to the path. A missing log that can be made, or one that passes
// both, returns early; the other cases reach the warning. It is not a stop, because the log is
// needed just when a fatal error has already ended the run.
void CheckErrorLog(Report& report, bool boardTakesNewFiles) {
  const std::string log(files::kErrorLogName);
  const int opened = OpensForItsEntry(log);
  const int writable = files::ReplaceableError(log);
  if (platform::IsNoSuchFile(opened) && writable == 0) {
    AddFile(report, log,
            boardTakesNewFiles ? "not there; made at the first fatal error" : "cannot be made");
    if (boardTakesNewFiles) return;
  } else if (opened == 0 && writable == 0) {
    AddFile(report, log, "there; a fatal error adds its entry");
    return;
  } else {
    AddFile(report, log,
            opened != 0 && !platform::IsNoSuchFile(opened)
                ? "cannot take an entry (" + platform::DescribeOsError(opened) + ")"
                : "may not be written");
  }
  // True here only for a missing log in a directory that takes no new file, as the same test with
  // an open directory has returned above; hence the fix about the directory rather than about
  // moving a file.
  const bool nothingThere = platform::IsNoSuchFile(opened) && writable == 0;
  report.warnings.push_back(
      {log + " cannot take an entry: a fatal error would end in a run-time error instead, and "
             "leave no entry",
       nothingThere ? "let the user that runs tally make files in this directory"
                    : "move what stands at " + log +
                          " away (an old log is worth keeping), or let the "
                          "user that runs tally write it"});
}

}  // namespace tally::check
