/*
 * Reports whether a run of tally in the current directory would complete, prints that report on
 * standard output and ends the process with 0 or 1. CheckBoard starts with TALLY.CFG and goes on
 * only when that could be read, because the later checks take their paths and the security rule
 * from its record. They all share one Report: state lines go straight into its text, findings into
 * stops or warnings. The two lists are appended after the last check, and stops alone decides the
 * verdict and the exit code. The text goes out in one piece through Print, which escapes whatever
 * the board's files brought in.
 */
#include "run/board_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/process_end.h"
#include "files/run_time_error.h"
#include "files/text_file.h"
#include "input/callers_log.h"
#include "input/config.h"
#include "input/door_info.h"
#include "input/integer_or_zero.h"
#include "list/caller_list.h"
#include "platform/file_system.h"
#include "platform/run_lock.h"
#include "util/colour_table.h"
#include "util/line_ends.h"
#include "util/picture.h"
#include "util/text.h"

namespace tally::run {

namespace {

// Also the most that ReadSample loads, so a long callers log costs no more than 65,536 bytes here.
// Line ends beyond that point are not looked at.
constexpr std::size_t kSampleSize = 64 * 1024;  // enough of a file to tell its line ends

// Both texts are written without a closing full stop: AppendProblems adds it, together with the
// "Fix:" label.
struct Problem {
  std::string what;
  std::string fix;
};

struct Report {
  // May hold raw bytes of paths and names, as Print escapes the whole text at the end.
  std::string text;
  std::vector<Problem> stops;     // each keeps a run from completing
  std::vector<Problem> warnings;  // a run completes, but not as the sysop means it to
};

// Printable ASCII as it is (and, with `keepLineEnds`, the LF), every other byte as \xNN.
std::string Escaped(std::string_view text, bool keepLineEnds) {
  std::string shown;
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up is negative, and the shift below would give a
    // negative index. As unsigned char the index stays within 0 to 15.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 0x20 && byte < 0x7F) || (keepLineEnds && c == '\n')) {
      shown += c;
    } else {
      // An escape byte, 0x1B, gives 1 from the shift and 11 from the mask, so it shows as \x1B. A
      // backslash is printable and is not doubled, so text escaped once passes through a second
      // time unchanged.
      shown += "\\x";
      shown += "0123456789ABCDEF"[byte >> 4];
      shown += "0123456789ABCDEF"[byte & 0xF];
    }
  }
  return shown;
}

// A text as it stands, in quotes, escaped: a trailing blank, a tab or a stray CR can be seen.
std::string Visible(std::string_view text) {
  // Joined by append: GCC 12 takes "x" + a temporary for an overlapping copy.
  std::string shown = "\"";
  shown.append(Escaped(text, false)).append("\"");
  return shown;
}

// The first bytes of the file (in any letter case where `anyCase`): 0, or the open's error.
int ReadSample(std::string_view path, bool anyCase, std::string& bytes, std::string& opened) {
  platform::FileHandle handle = platform::kNoHandle;
  std::uint64_t size = 0;
  // Stands as it is for the exact open. The open in any letter case is handed it too, and callers
  // go on to use it as the name of the file that was opened.
  opened = path;
  const int error = anyCase ? files::OpenForReadingAnyCase(path, handle, size, opened)
                            : platform::OpenForReading(path, handle, size);
  // No handle is open at this point and `bytes` is untouched, so callers may look at the sample
  // only after a result of 0.
  if (error != 0) return error;
  // The smaller size is picked in 64 bits before the cast, so the length of a very large file is
  // not truncated where size_t has 32 bits.
  bytes.assign(static_cast<std::size_t>(std::min<std::uint64_t>(size, kSampleSize)), '\0');
  std::size_t got = 0;
  // One read may deliver less than was asked for, so reading goes on until the sample is full. A
  // read of 0 bytes means the file ended before the size given at the open.
  while (got < bytes.size()) {
    std::size_t n = 0;
    if (const int failed = platform::ReadBytes(handle, bytes.data() + got, bytes.size() - got, n);
        failed != 0) {
      files::FailOnOsError(failed, "read failed", opened);
    }
    if (n == 0) break;
    got += n;
  }
  // Drops the NUL filling that no read has overwritten, which would otherwise be taken for part of
  // the file.
  bytes.resize(got);
  platform::CloseFileHandle(handle);
  return 0;
}

// Whether the file opens for reading: 0, or the open's error. It is closed again at once.
int OpensForReading(const std::string& path) {
  platform::FileHandle handle = platform::kNoHandle;
  std::uint64_t size = 0;
  const int error = platform::OpenForReading(path, handle, size);
  // Only a successful open leaves a handle to close.
  if (error == 0) platform::CloseFileHandle(handle);
  return error;
}

// `consequence` finishes the sentence after "takes such lines for one:", so it is a clause without
// a full stop. `stops` picks the list: true for TALLY.CFG, without which a run finds nothing, and
// false for the other files, where a run goes on with less information.
void CheckLineEnds(Report& report, const std::string& name, std::string_view bytes,
                   std::string_view consequence, bool stops) {
  if (!util::HasLfLineEnds(util::CountLineEnds(bytes))) return;
  // The sed command replaces any CRs at the end of a line by a single one. A line that already
  // ends in CR LF therefore keeps its one CR, and the command does no harm on a mixed file or when
  // given twice.
  Problem problem{name +
                      " has lines that end in LF alone, as another system's editor saves them;"
                      " TALLY reads DOS text, whose lines end in CR LF, so it takes such lines"
                      " for one: " +
                      std::string(consequence),
                  "give every line a CR LF end: sed -i 's/\\r*$/\\r/' " + name};
  (stops ? report.stops : report.warnings).push_back(problem);
}

// An empty directory in the configuration stands for the current one, so it is named in words and
// not shown as empty quotes.
std::string InDirectory(const std::string& directory) {
  return directory.empty() ? "the current directory" : "the directory " + Visible(directory);
}

// Indexed by the line number itself, which is why entry 0 is blank. A text missing at the end
// would still compile and read as empty, so this table has to grow together with kConfigLines.
constexpr std::array<std::string_view, input::kConfigLines + 1> kMeaning = {
    "",
    "a note for yourself, not used",
    "the board's title, on the screens",
    "not used",
    "not used",
    "the screens' name, before .CLR and .BBS",
    "the screens' directory",
    "the host's directory, where MGDOORS.DAT and CALLERS.TMP are",
    "the security rule",
    "the colour of the title",
    "the colour of the subtitle",
    "the colour of the frame",
    "the colour of the column header",
    "the colour of the odd rows",
    "the colour of the even rows",
    "the colour of the credit line",
};

// Returns the words for the report and, for a rule without an operator, adds a warning as well. It
// touches only the warnings, never the text that its caller is adding to.
std::string RuleInWords(std::string_view rule, Report& report) {
  if (rule.empty()) return "no rule: every caller is put on the list";
  // Needs the test for an empty rule above. The last character alone is the operator, so a rule
  // that ends in a blank counts as no rule.
  const char op = rule.back();
  if (op != '<' && op != '=' && op != '>') {
    report.warnings.push_back(
        {"line 8 holds " + Visible(rule) + ", which is no rule: every caller is put on the list",
         "a security level followed by <, = or >, such as 10< to leave off callers below level "
         "10; or an empty line"});
    return "no rule that TALLY understands: every caller is put on the list";
  }
  // Shows the number the reader makes of the text, not the text as typed. For "10<" the part
  // before the operator is "10", and the result says that callers below 10 are left off.
  const std::string limit = std::to_string(input::IntegerOrZero(rule.substr(0, rule.size() - 1)));
  const char* relation = op == '<' ? "below " : op == '=' ? "exactly " : "above ";
  return std::string("callers whose security level is ") + relation + limit +
         " are left off the list (the screens are written all the same)";
}

// A PC text attribute as a sysop names its colours: "yellow on blue".
std::string ColourInWords(int attribute) {
  static constexpr std::array<std::string_view, 16> kNames = {
      "black",     "blue",          "green",     "cyan",       "red",         "magenta",
      "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
      "light red", "light magenta", "yellow",    "white"};
  // The low four bits are the text colour and the next three the background: 30 is 14 and 1,
  // yellow on blue. The remainder by 8 leaves out the top bit, so 158 reads the same. The
  // attribute must not be negative, or the index would be out of range.
  return std::string(kNames[static_cast<std::size_t>(attribute % 16)]) + " on " +
         std::string(kNames[static_cast<std::size_t>(attribute / 16 % 8)]);
}

// A line whose text the run keeps only in part (its field is shorter than the line): what the
// run will use instead. The reader's own result tells, so that no length is written twice.
void CheckCut(Report& report, int number, std::string_view line,
              const input::ConfigRecord& config) {
  std::string whole, kept;
  // `config` must already have this line applied. Only the lines compared here can be reported as
  // cut, and each is first trimmed the way its field is, so that outer blanks alone do not count
  // as a loss.
  switch (number) {
    case 2:
      whole = util::TrimRight(line);
      kept = config.bbsTitle;
      break;
    case 5:
      whole = util::TrimBoth(line);
      kept = config.displayName;
      break;
    case 6:
    case 7:
      // The closing backslash is part of the stored directory, so it is added before comparing;
      // without it a path typed without one would look changed.
      whole = util::EnsureTrailingBackslash(util::TrimBoth(line));
      kept = number == 6 ? config.displayDir : config.bbsDir;
      break;
    default: return;
  }
  // An empty name equals its empty field and would pass the comparison below without a word, so it
  // gets its own warning.
  if (number == 5 && whole.empty()) {
    report.warnings.push_back({"line 5 (" + std::string(kMeaning[5]) +
                                   ") is empty: the screens are named .CLR and "
                                   ".BBS, which many systems hide",
                               "put the screens' name on line 5, such as LASTTEN"});
  }
  if (whole == kept) return;
  // The length of what was kept serves as the limit in the advice, because a field that lost text
  // is full.
  report.warnings.push_back(
      {"line " + std::to_string(number) + " (" + std::string(kMeaning[number]) + ") is cut to " +
           std::to_string(kept.size()) + " characters: the run uses " + Visible(kept),
       number >= 6 ? "use a directory whose path (with the closing \\) has at most " +
                         std::to_string(kept.size()) + " characters, a link to it for one"
                   : "shorten line " + std::to_string(number) + " to " +
                         std::to_string(kept.size()) + " characters"});
}

// TALLY.CFG, line by line, into `config`; false when it is not there.
bool ReadConfiguration(Report& report, input::ConfigRecord& config) {
  std::string sample, opened;
  // A missing file and an unreadable one are told apart because the remedies differ: another
  // directory, or other rights.
  if (const int error = ReadSample("TALLY.CFG", false, sample, opened); error != 0) {
    if (platform::IsNoSuchFile(error)) {
      report.stops.push_back({"TALLY.CFG is not in this directory (fatal error 1)",
                              "run tally --check in the directory the board runs tally in, and "
                              "put TALLY.CFG there"});
    } else {
      report.stops.push_back(
          {"TALLY.CFG cannot be read (" + platform::DescribeOsError(error) + "; fatal error 1)",
           "let the user that runs tally read it"});
    }
    return false;
  }
  CheckLineEnds(report, "TALLY.CFG", sample,
                "its lines 2 to 15 are not seen, and the host's files are looked for in the "
                "wrong place",
                true);
  // Opened afresh, since the sample was read through a handle of its own that is closed by now.
  files::TextFile file;
  if (files::OpenText(file, "TALLY.CFG") != 0) return false;
  report.text += "TALLY.CFG, line by line, as a run reads it:\n";
  int lines = 0;
  // Runs through every line number even when the file is shorter, so that the missing lines are
  // applied as empty ones and shown as such.
  for (int number = 1; number <= input::kConfigLines; ++number) {
    const bool present = !files::AtEnd(file);
    lines += present ? 1 : 0;
    const std::string line = present ? files::ReadLine(file) : std::string();
    // Has to come before CheckCut and the switch, as both read the record and not the line.
    input::ApplyConfigLine(config, number, line);
    CheckCut(report, number, line, config);
    std::string readAs;
    switch (number) {
      case 2: readAs = Visible(config.bbsTitle); break;
      case 5: readAs = Visible(config.displayName); break;
      case 6: readAs = InDirectory(config.displayDir); break;
      case 7: readAs = InDirectory(config.bbsDir); break;
      case 8: readAs = Visible(config.exclusionRule); break;
      case 1:
      case 3:
      case 4: break;
      default: {
        const auto colour = static_cast<std::int16_t>(input::IntegerOrZero(line));
        if (colour >= 1 && colour <= util::kColourTableSize) {
          // Colour numbers start at 1 and attributes at 0, hence the subtraction: colour 1 is
          // attribute 0, black on black.
          readAs = "colour " + std::to_string(colour) + ", " + ColourInWords(colour - 1);
        } else {
          readAs = "no colour";
          // A line past the end of the file gets no warning of its own; the count of lines after
          // the loop covers them all at once.
          if (present) {
            report.warnings.push_back(
                {"line " + std::to_string(number) + " (" + std::string(kMeaning[number]) +
                     ") holds " + Visible(line) + ", not a colour from 1 to " +
                     std::to_string(util::kColourTableSize) +
                     ": that part gets no colour of its own",
                 "a colour number from 1 to " + std::to_string(util::kColourTableSize)});
          }
        }
      }
    }
    report.text += (number < 10 ? "   " : "  ") + std::to_string(number) + "  " +
                   (present ? Visible(line) : "(past the end of the file: empty)") + "\n      " +
                   std::string(kMeaning[number]) + (readAs.empty() ? "" : ": " + readAs) + "\n";
  }
  if (lines < input::kConfigLines) {
    report.warnings.push_back(
        {"TALLY.CFG has " + std::to_string(lines) + " of its " +
             std::to_string(input::kConfigLines) + " lines: the others read as empty",
         "write all fifteen lines, an empty line for one you do not use (README: TALLY.CFG, "
         "line by line)"});
  }
  files::CloseText(file);
  return true;
}

// Pads the name to 24 columns: "TALLY.CFG" has 9 characters and gets 15 blanks. A name of 24 or
// more gets one, as the unsigned subtraction would otherwise wrap to a huge count.
void Line(Report& report, const std::string& name, const std::string& state) {
  report.text +=
      "  " + name + std::string(name.size() < 24 ? 24 - name.size() : 1, ' ') + state + "\n";
}

void CheckDoorInfo(Report& report, const input::ConfigRecord& config) {
  // Joined without a separator, so the directory must be empty or already end in its backslash.
  const std::string path = config.bbsDir + "MGDOORS.DAT";
  std::string sample, opened;
  if (ReadSample(path, true, sample, opened) != 0) {
    Line(report, path, "not there");
    // Required by the call but not used: here only the existence of the directory matters, to add
    // the likelier cause to the message.
    bool takes = false;
    report.stops.push_back({path + " is not there (fatal error 2)" +
                                (platform::CheckDirectory(config.bbsDir, takes) != 0
                                     ? ": " + InDirectory(config.bbsDir) + " does not exist"
                                     : std::string()),
                            "line 7 must name the directory the board writes MGDOORS.DAT to"});
    return;
  }
  // Given the name that was opened, which may differ from `path` in letter case, so that the sed
  // command in the advice names the real file.
  CheckLineEnds(report, opened, sample, "the caller's name, level and node are not read", false);
  files::TextFile file;
  if (files::OpenTextAnyCase(file, path) != 0) return;
  input::DoorInfoReading reading;
  for (int number = 1; !files::AtEnd(file) && number <= input::kDoorInfoLines; ++number) {
    input::ApplyDoorInfoLine(reading, number, files::ReadLine(file));
  }
  files::CloseText(file);
  const input::DoorInfoRecord caller = input::FinishDoorInfo(reading);
  const bool excluded = input::MatchesExclusionRule(config.exclusionRule, caller.securityLevel);
  Line(report, opened,
       "there: " + Visible(caller.callerName) + " of " + Visible(caller.callingFrom) +
           ", security level " + Visible(caller.securityLevel) + ", node " +
           std::to_string(caller.nodeNumber) +
           (excluded ? ": left off the list by the rule" : ": put on the list"));
}

void CheckCallersLog(Report& report, const input::ConfigRecord& config) {
  const std::string path = config.bbsDir + "CALLERS.TMP";
  std::string sample, opened;
  if (ReadSample(path, true, sample, opened) != 0) {
    Line(report, path, "not there");
    report.stops.push_back({path + " is not there (fatal error 6)",
                            "the board must keep its callers log as CALLERS.TMP in the directory "
                            "of line 7"});
    return;
  }
  CheckLineEnds(report, opened, sample, "the lines that give the log-on time are not found", false);
  platform::FileHandle handle = platform::kNoHandle;
  std::uint64_t size = 0;
  // An exact open is enough here, because `opened` already has the letter case found by
  // ReadSample.
  if (platform::OpenForReading(opened, handle, size) != 0) return;
  const input::TimeSlot slot = input::ScanCallersFile(handle, size, opened);
  platform::CloseFileHandle(handle);
  // A slot equal to a fresh one means the scan found no time. The run still completes, so this is
  // a warning.
  if (slot == input::TimeSlot{}) {
    Line(report, opened, "there, but no line gives a time");
    report.warnings.push_back(
        {opened + " has no line that records a caller as \"called\" with a time two words after "
                  "it: the list shows no log-on time",
         "check that line 7 names the directory of the board's own callers log"});
    return;
  }
  Line(report, opened, "there: the last caller logged on at " + input::TimeOnFromSlot(slot));
}

void CheckList(Report& report, bool boardTakesNewFiles) {
  std::string sample, opened;
  if (ReadSample("TALLY.DAT", false, sample, opened) != 0) {
    Line(report, "TALLY.DAT", "not there");
    report.stops.push_back({"TALLY.DAT is not there (fatal error 7)",
                            "make an empty one before the first run: : > TALLY.DAT"});
    return;
  }
  CheckLineEnds(report, "TALLY.DAT", sample, "the old callers are lost from the list", false);
  list::ListLines lines;
  if (list::ReadListFile(lines) != 0) return;
  // Empty lines in the list are free places and are not counted.
  const auto callers = std::count_if(lines.begin(), lines.end(),
                                     [](const std::string& line) { return !line.empty(); });
  Line(report, "TALLY.DAT", "there: " + std::to_string(callers) + " of ten places filled");
  bool takes = false;
  // Two things bar the new list: a directory that takes no new file, or a directory already
  // standing under that name, for which CheckDirectory returns 0. The advice below follows the
  // first if both hold.
  if (!boardTakesNewFiles || platform::CheckDirectory("LASTCALL.TMP", takes) == 0) {
    Line(report, "LASTCALL.TMP", "cannot be made");
    report.stops.push_back({"LASTCALL.TMP, the new list, cannot be made here (fatal error 8)",
                            boardTakesNewFiles
                                ? "remove the directory that stands at LASTCALL.TMP"
                                : "let the user that runs tally make files in this directory"});
  }
}

// `fatal` is the number of the error a run would end with for this screen; it only goes into the
// messages.
void CheckScreen(Report& report, const input::ConfigRecord& config, std::string_view extension,
                 int fatal, bool directoryTakesNewFiles) {
  const std::string path = config.displayDir + config.displayName + std::string(extension);
  const bool there = OpensForReading(path) == 0;
  if (const int error = platform::CheckReplaceable(path); error != 0) {
    Line(report, path, "may not be replaced");
    report.stops.push_back(
        {path + " may not be replaced (" + platform::DescribeOsError(error) + "; fatal error " +
             std::to_string(fatal) + ")",
         "remove what stands there, or let the user that runs tally write the file"});
    return;
  }
  // The order of the branches matters: a directory that takes new files is enough by itself, and
  // only without that does an existing file save the run, by being written over in place.
  if (directoryTakesNewFiles) {
    Line(report, path,
         there ? "there; replaced by each run" : "not there yet; made by the next run");
  } else if (there) {
    Line(report, path, "there; written over in place, as its directory takes no new file");
  } else {
    Line(report, path, "cannot be made");
    report.stops.push_back(
        {path + " cannot be made: its directory takes no new file (fatal error " +
             std::to_string(fatal) + ")",
         "let the user that runs tally make files in " + InDirectory(config.displayDir)});
  }
}

// A missing directory is reported once, under the .CLR screen and its error 4, and the return
// keeps the .BBS screen from repeating it.
void CheckScreens(Report& report, const input::ConfigRecord& config) {
  bool takes = false;
  if (platform::CheckDirectory(config.displayDir, takes) != 0) {
    Line(report, config.displayDir + config.displayName + ".CLR", "its directory does not exist");
    report.stops.push_back({InDirectory(config.displayDir) + ", the screens' directory of line 6, "
                                                             "does not exist (fatal error 4)",
                            "make it, or correct line 6"});
    return;
  }
  CheckScreen(report, config, ".CLR", 4, takes);
  CheckScreen(report, config, ".BBS", 5, takes);
}

// Combines two questions, whether the file opens and whether it may be replaced. The result is at
// worst a warning, because a run needs this file only when it has already failed.
void CheckErrorLog(Report& report, bool boardTakesNewFiles) {
  const int opened = OpensForReading("TALLY.ERR");
  const int writable = platform::CheckReplaceable("TALLY.ERR");
  if (platform::IsNoSuchFile(opened) && writable == 0) {
    Line(report, "TALLY.ERR",
         boardTakesNewFiles ? "not there; made at the first fatal error" : "cannot be made");
    // Without new files in the directory the log cannot be made, so this case goes on to the
    // warning below.
    if (boardTakesNewFiles) return;
  } else if (opened == 0 && writable == 0) {
    Line(report, "TALLY.ERR", "there; a fatal error adds its entry");
    return;
  } else {
    Line(report, "TALLY.ERR", "may not be written");
  }
  // Tells the two ways to get here apart again, since nothing can be removed where nothing stands.
  const bool nothingThere = platform::IsNoSuchFile(opened) && writable == 0;
  report.warnings.push_back(
      {"TALLY.ERR cannot take an entry: a fatal error would end in a "
       "run-time error instead, and leave no entry",
       nothingThere ? "let the user that runs tally make files in this "
                      "directory"
                    : "remove what stands at TALLY.ERR, or let the user "
                      "that runs tally write it"});
}

// What a volume that several machines share must be set to for their runs to see each other's
// lists and wait for each other's locks.
std::string SharedDriveNeeds(platform::DriveKind kind) {
  // Each text completes "it needs ..." in CheckSharing and so has no full stop. The empty one
  // marks a drive that is not shared. With no default, a compiler that checks enum switches can
  // point out a kind that has no text yet.
  switch (kind) {
    case platform::DriveKind::kLocal: return "";
    case platform::DriveKind::kGlusterFs:
      return "performance.open-behind and performance.stat-prefetch off (gluster volume set "
             "VOLUME performance.open-behind off, and the same for the other): with either on, "
             "a run on one machine reads a list that another has already replaced, and callers "
             "are lost";
    case platform::DriveKind::kNfs:
      return "locks carried to the server (no nolock or local_lock mount option), and "
             "lookupcache=none or noac, so that each run finds the list that another machine "
             "has just put in place";
    case platform::DriveKind::kSmb:
      return "byte-range locks carried to the server (no nobrl mount option), and cache=strict "
             "(the default) or cache=none, never cache=loose";
    case platform::DriveKind::kOtherNetwork:
      return "byte-range locks carried between machines, and every run seeing at once the list "
             "that another machine has just renamed into place; TALLY has not been tried on it";
  }
  return "";
}

void CheckSharing(Report& report) {
  const platform::Drive drive = platform::DriveOf("TALLY.DAT");
  const std::string needs = SharedDriveNeeds(drive.kind);
  const std::string name =
      drive.name.empty() ? "a file system the system does not name" : drive.name;
  report.text += "\nThe board's drive: " + name +
                 (needs.empty() ? ", not shared with other machines as far as this one knows.\n"
                                : ", a network file system.\n  For runs on several machines "
                                  "at once it needs " +
                                      needs + ".\n");
  platform::RunLock lock;
  platform::OpenBoardLock("TALLY.DAT", "TALLY.CFG", lock);
  // Tries the real lock without waiting for it, so the check does not hang behind a run. The
  // answer only adds the closing sentence and does not touch the verdict.
  const bool held = platform::TryLock(lock) == platform::LockTry::kHeld;
  // Copied out before ReleaseLock gets the object, so nothing is read from it afterwards.
  const platform::LockReach reach = lock.reach;
  platform::ReleaseLock(lock);
  switch (reach) {
    case platform::LockReach::kFileServer:
      report.text +=
          "Runs wait for each other by a lock of a byte of TALLY.CFG, which file "
          "servers carry between machines.\n";
      break;
    case platform::LockReach::kWholeFile:
      // The whole-file lock has two possible causes with different remedies: this user may not
      // write TALLY.CFG, or the drive refuses to lock a byte of it.
      if (platform::CheckReplaceable("TALLY.CFG") != 0) {
        report.warnings.push_back(
            {"TALLY.CFG may not be written by the user that runs tally, so runs lock the whole "
             "file instead of a byte of it: local disks and GlusterFS carry that lock between "
             "machines, NFS and Windows shares do not, and runs on two machines at once there "
             "can lose callers",
             "let the user that runs tally write TALLY.CFG (no run ever writes it)"});
      } else {
        report.warnings.push_back(
            {"the drive locks no byte of TALLY.CFG, so runs lock the whole file: not every file "
             "server carries that lock between machines, and runs on two machines at once can "
             "lose callers",
             "turn on the file system's locks (for NFS, its lock service)"});
      }
      break;
    case platform::LockReach::kThisMachine:
      report.warnings.push_back(
          {"TALLY.CFG cannot be locked, so runs wait for each other on this machine only, and "
           "runs on two machines at once can lose callers",
           "let the user that runs tally write TALLY.CFG (no run ever writes it), on a file "
           "system that has locks"});
      break;
    case platform::LockReach::kNone:
      // The one reach that stops a run. With the others, runs can still wait for each other, if
      // only on this machine.
      report.stops.push_back(
          {"nothing of the board can be locked, neither TALLY.CFG nor its directory "
           "(fatal error 10)",
           "let the user that runs tally write TALLY.CFG and read this directory"});
      break;
  }
  if (held) report.text += "A run holds that lock now.\n";
}

// The report as it may reach a terminal: every byte but printable ASCII and the line ends that
// a board's file or a path brought in (an escape sequence, a bell, the 8-bit CSI, code page 437
// that a terminal would take for something else) as \xNN, whatever part of the report it is
// in. The report's own words are ASCII.
void Print(const std::string& report) {
  // Goes over the finished text, so no check has to escape its own paths. What Visible has already
  // escaped is plain ASCII and comes through unchanged.
  const std::string text = Escaped(report, true);
  if (const int error = platform::WriteBytes(platform::StandardOutput(), text.data(), text.size());
      error != 0) {
    files::FailOnOsError(error, "write failed", "standard output");
  }
}

void AppendProblems(std::string& text, const char* heading, const std::vector<Problem>& problems) {
  if (problems.empty()) return;
  // The text is still empty when TALLY.CFG could not be opened, and then the heading comes first
  // in the report.
  text += std::string(text.empty() ? "" : "\n") + heading + "\n";  // no blank line first
  for (const Problem& problem : problems) {
    text += "- " + problem.what + ".\n  Fix: " + problem.fix + "\n";
  }
}

}  // namespace

void CheckBoard() {
  // A setting shared with the rest of the program, so it is made before any check runs.
  util::UpperCaseAmPm = true;  // as in a run
  Report report;
  input::ConfigRecord config;
  // Without the configuration the report goes straight to the problems and the verdict, as checks
  // on unset paths would only mislead.
  if (ReadConfiguration(report, config)) {
    report.text += "\nThe security rule: " + RuleInWords(config.exclusionRule, report) + ".\n";
    bool boardTakesNewFiles = false;
    // The empty path is the current directory. If the question fails, the flag stays false unless
    // the call sets it, and the checks below treat the directory as closed to new files.
    platform::CheckDirectory("", boardTakesNewFiles);
    report.text += "\nFiles:\n";
    Line(report, "TALLY.CFG", "there");
    CheckDoorInfo(report, config);
    CheckCallersLog(report, config);
    CheckList(report, boardTakesNewFiles);
    CheckScreens(report, config);
    CheckErrorLog(report, boardTakesNewFiles);
    CheckSharing(report);
  }
  AppendProblems(report.text, "Problems that would stop a run:", report.stops);
  AppendProblems(report.text, "Problems a run would live with:", report.warnings);
  report.text += report.stops.empty() ? "\nA run here would complete.\n"
                                      : "\nA run here would not complete.\n";
  Print(report.text);
  // Comes after Print, so the report is out before the process ends. Warnings leave the exit code
  // at 0, which lets a script test for stops alone.
  files::EndProcess(report.stops.empty() ? 0 : 1);
}

}  // namespace tally::run
