// TALLY.CFG line by line, as a run reads it, and the security rule in words.
#include <array>

#include "check/check_report.h"
#include "files/board_files.h"
#include "files/text_input.h"
#include "input/integer_or_zero.h"
#include "input/level_rule.h"
#include "platform/file_system.h"
#include "util/colour_table.h"
#include "util/text.h"

namespace tally::check {

namespace {

std::string Meaning(int number) { return std::string(input::ConfigLineMeaning(number)); }

// A PC text attribute as a sysop names its colours: "yellow on blue".
std::string ColourInWords(int attribute) {
  static constexpr std::array<std::string_view, 16> kNames = {
      "black",     "blue",          "green",     "cyan",       "red",         "magenta",
      "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
      "light red", "light magenta", "yellow",    "white"};
  // The low four bits pick the letters' colour and the next three the background; the % 8 drops
  // the top bit, so a background is one of the first eight names. Attribute 30 gives 30 % 16 = 14,
  // yellow, and 30 / 16 = 1, blue: "yellow on blue". The attribute must not be negative, or the
  // index falls outside the table.
  return std::string(kNames[static_cast<std::size_t>(attribute % 16)]) + " on " +
         std::string(kNames[static_cast<std::size_t>(attribute / 16 % 8)]);
}

// A line whose text the run keeps only in part (its field is shorter than the line): what the
// run will use instead. The reader's own result tells, so that no length is written twice.
void CheckCut(Report& report, int number, std::string_view line,
              const input::ConfigRecord& config) {
  // `whole` is what the line would give if its field had no length limit, `kept` what the field
  // now holds. The line must therefore have been applied to `config` before this is called.
  std::string whole, kept;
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
      whole = util::EnsureTrailingBackslash(util::TrimBoth(line));
      kept = number == 6 ? config.displayDir : config.bbsDir;
      break;
    default: return;
  }
  if (number == 5 && whole.empty()) {
    report.warnings.push_back({"line 5 (" + Meaning(5) +
                                   ") is empty: the screens are named .CLR and "
                                   ".BBS, which many systems hide",
                               "put the screens' name on line 5, such as LASTTEN"});
  }
  if (whole == kept) return;
  // The limit told to the sysop is the length of what was kept, so a field that changes its size
  // needs no change here.
  report.warnings.push_back(
      {"line " + std::to_string(number) + " (" + Meaning(number) + ") is cut to " +
           std::to_string(kept.size()) + " characters: the run uses " + Visible(kept),
       number >= 6 ? "use a directory whose path (with the closing \\) has at most " +
                         std::to_string(kept.size()) + " characters, a link to it for one"
                   : "shorten line " + std::to_string(number) + " to " +
                         std::to_string(kept.size()) + " characters"});
}

// What the check says a line is read as, beside its meaning.
std::string ReadAs(Report& report, int number, std::string_view line, bool present,
                   const input::ConfigRecord& config) {
  // Lines without a case that come before the first colour line give an empty text, and the report
  // then shows their meaning alone.
  switch (number) {
    case 2: return Visible(config.bbsTitle);
    case 5: return Visible(config.displayName);
    case 6: return InDirectory(config.displayDir);
    case 7: return InDirectory(config.bbsDir);
    case 8: return Visible(config.exclusionRule);
    default: break;
  }
  if (number < input::kFirstColourLine) return "";
  // Colours count from 1 and attributes from 0, with 0 standing for no colour: colour 31 is
  // attribute 30, "yellow on blue".
  if (const int colour = input::ColourNumber(line); colour != 0) {
    return "colour " + std::to_string(colour) + ", " + ColourInWords(colour - 1);
  }
  // A line past the end of the file gets no warning here; WarnAboutTitleAndLength tells of all
  // such lines in one.
  if (present) {
    report.warnings.push_back(
        {"line " + std::to_string(number) + " (" + Meaning(number) + ") holds " + Visible(line) +
             ", not a colour from 1 to " + std::to_string(util::kColourTableSize) +
             ": that part gets no colour of its own",
         "a colour number from 1 to " + std::to_string(util::kColourTableSize)});
  }
  return "no colour";
}

}  // namespace

namespace {

// A missing file and one that cannot be read end a run with the same code, but they need different
// fixes, so the error is told apart here.
Problem CannotReadConfiguration(const std::string& name, int error) {
  if (platform::IsNoSuchFile(error)) {
    return {name + " is not in this directory (" + FatalNote(files::kNoConfigFile) + ")",
            "run " + Command("--check") + " in the directory the board runs tally in, and put " +
                name + " there"};
  }
  return {name + " cannot be read (" + platform::DescribeOsError(error) + "; " +
              FatalNote(files::kNoConfigFile) + ")",
          "let the user that runs tally read it"};
}

void WarnAboutTitleAndLength(Report& report, const std::string& name,
                             const input::ConfigRecord& config, int lines) {
  // A sysop may colour the title on purpose; either way every caller's terminal obeys it.
  if (config.bbsTitle.find('\x1B') != std::string::npos) {
    report.warnings.push_back(
        {"line 2, the title, holds escape sequences (\\x1B): they reach every caller's terminal "
         "as they stand, on both screens, the plain one too",
         "keep them if you coloured the title on purpose; otherwise write the title without them"});
  }
  // Only a warning, since a run takes the lines that are not there as empty and goes on. `lines`
  // counts those really read: a file of 12 gives "has 12 of its 15 lines".
  if (lines < input::kConfigLines) {
    report.warnings.push_back(
        {name + " has " + std::to_string(lines) + " of its " + std::to_string(input::kConfigLines) +
             " lines: the others read as empty",
         "write all fifteen lines, an empty line for one you do not use (README: TALLY.CFG, "
         "line by line)"});
  }
}

}  // namespace

// Returns false when the rest of the board cannot be judged, and `config` is then untouched, for
// each such return comes before the first line is applied. True may still come with warnings.
// `report.stops` must be empty on entry: a stop added earlier would be taken for a line-end
// problem and end the reading.
bool ReadConfiguration(Report& report, input::ConfigRecord& config) {
  const std::string name(files::kConfigName);
  std::string sample, opened;
  if (const int error = ReadSample(name, false, sample, opened); error != 0) {
    report.stops.push_back(CannotReadConfiguration(name, error));
    return false;
  }
  CheckLineEnds(report, name, sample,
                "its lines 2 to 15 are not seen, and the host's files are looked for in the "
                "wrong place; the rest of the board is checked once it is mended",
                true, WrittenBy::kSysop);
  // Every other problem would follow from this one (empty lines, missing host files), each
  // with a fix that mends nothing.
  if (!report.stops.empty()) return false;
  CheckEncoding(report, name, sample, WrittenBy::kSysop);
  files::TextInput file;
  // Read again as a run reads it: what failed now is what a run would meet.
  if (const int error = files::OpenText(file, name); error != 0) {
    report.stops.push_back(CannotOpen(name, error, files::kNoConfigFile));
    return false;
  }
  report.text += name + ", line by line, as a run reads it:\n";
  int lines = 0;
  // Goes through every line number even when the file ends sooner, applying an empty text for each
  // one past the end, so that `config` ends up as a run would have it from the same short file.
  for (int number = 1; number <= input::kConfigLines; ++number) {
    const bool present = !files::AtEnd(file);
    lines += present ? 1 : 0;
    const std::string line = present ? files::ReadLine(file) : std::string();
    // Has to come before CheckCut and ReadAs, which both look at what the line left in `config`.
    input::ApplyConfigLine(config, number, line);
    CheckCut(report, number, line, config);
    const std::string readAs = ReadAs(report, number, line, present, config);
    // One blank more before a single digit keeps the numbers 1 to 9 in line with 10 and up.
    report.text += (number < 10 ? "   " : "  ") + std::to_string(number) + "  " +
                   (present ? Visible(line) : "(past the end of the file: empty)") + "\n      " +
                   Meaning(number) + (readAs.empty() ? "" : ": " + readAs) + "\n";
  }
  WarnAboutTitleAndLength(report, name, config, lines);
  files::CloseText(file);
  return true;
}

// Gives the text for the report and adds a warning where the rule is not plainly written. An empty
// rule is a proper choice and gets no warning; one without a relation gets a warning, as it leaves
// nobody off.
std::string RuleInWords(std::string_view rule, Report& report) {
  if (rule.empty()) return "no rule: every caller is put on the list";
  // The run's own reading of the rule: what it says is what a run does.
  const input::LevelRule read = input::ReadLevelRule(rule);
  if (read.relation == 0) {
    report.warnings.push_back(
        {"line 8 holds " + Visible(rule) + ", which is no rule: every caller is put on the list",
         "a security level followed by <, = or >, such as 10< to leave off callers below level "
         "10; or an empty line"});
    return "no rule that TALLY understands: every caller is put on the list";
  }
  // The level and its one sign should account for the whole rule: "10<" has a level of 2
  // characters, and 2 + 1 is its length of 3. Any other length means the line holds something more
  // than the run's reading uses. Such a rule still takes effect, so this warns and goes on to the
  // same wording as a well-written one.
  if (!read.limitIsNumber || read.limitText.size() + 1 != rule.size()) {
    report.warnings.push_back(
        {"line 8 holds " + Visible(rule) +
             ", which a run reads as: " + input::LevelRuleInWords(read) + " are left off the list",
         "one security level followed by one <, = or >, such as 10< to leave off callers below "
         "level 10"});
  }
  return input::LevelRuleInWords(read) +
         " are left off the list (the screens are written all "
         "the same)";
}

}  // namespace tally::check
