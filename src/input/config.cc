#include "input/config.h"

#include <array>

#include "files/board_files.h"
#include "files/fatal_error.h"
#include "files/text_input.h"
#include "input/integer_or_zero.h"
#include "util/colour_table.h"
#include "util/text.h"

namespace tally::input {

namespace {

// A name ends at a NUL byte, as the DOS calls that took these names ended there: the file and
// its temporaries are then one name, never a stray shorter one.
std::string_view UpToNul(std::string_view name) { return name.substr(0, name.find('\0')); }

std::string DirectoryField(std::string_view line) {
  constexpr std::size_t kMax = 35;
  return util::Cut(util::EnsureTrailingBackslash(UpToNul(util::Cut(util::TrimBoth(line), kMax))),
                   kMax);
}

// Colour number n selects attribute n - 1, and its sequence from the colour table; other
// numbers select nothing.
void SetColour(std::string& sequence, int& attribute, std::string_view line) {
  attribute = ColourNumber(line) - 1;
  sequence = attribute < 0 ? std::string() : util::ColourTable(attribute);
}

// Entry 0 is a filler, so that a line number, counted from 1, is its own index.
constexpr std::array<std::string_view, kConfigLines + 1> kMeaning = {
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

}  // namespace

// Numbers outside 1 to 15 give an empty view; without the test a negative one would be cast to a
// huge index.
std::string_view ConfigLineMeaning(int lineNumber) {
  return lineNumber >= 1 && lineNumber <= kConfigLines
             ? kMeaning[static_cast<std::size_t>(lineNumber)]
             : std::string_view();
}

int ColourNumber(std::string_view line) {
  // The number as a 16-bit integer, as the program has always read it.
  const auto number = static_cast<std::int16_t>(IntegerOrZero(line));
  // A reading of 65543 has wrapped to 7 by now and passes as colour 7.
  return number >= 1 && number <= util::kColourTableSize ? number : 0;
}

void ApplyConfigLine(ConfigRecord& config, int lineNumber, std::string_view line) {
  switch (lineNumber) {
    case 2: config.bbsTitle = util::Cut(util::TrimRight(line), 36); break;
    case 5: config.displayName = std::string(UpToNul(util::Cut(util::TrimBoth(line), 12))); break;
    case 6: config.displayDir = DirectoryField(line); break;
    case 7: config.bbsDir = DirectoryField(line); break;
    case 8: config.exclusionRule = util::Cut(util::TrimBoth(line), 4); break;
    case 9: SetColour(config.titleColour, config.titleAttribute, line); break;
    case 10: SetColour(config.subtitleColour, config.subtitleAttribute, line); break;
    case 11: SetColour(config.frameColour, config.frameAttribute, line); break;
    case 12: SetColour(config.headerColour, config.headerAttribute, line); break;
    case 13: SetColour(config.oddRowColour, config.oddRowAttribute, line); break;
    case 14: SetColour(config.evenRowColour, config.evenRowAttribute, line); break;
    case 15: SetColour(config.creditColour, config.creditAttribute, line); break;
    default: break;  // lines 1, 3 and 4 hold nothing the program uses
  }
}

int ReadConfigFile(ConfigRecord& config) {
  files::TextInput file;
  if (const int error = files::OpenText(file, files::kConfigName); error != 0) return error;
  config.bbsTitle.clear();  // a file of fewer than two lines has no title
  for (int lineNumber = 1; !files::AtEnd(file) && lineNumber <= kConfigLines; ++lineNumber) {
    ApplyConfigLine(config, lineNumber, files::ReadLine(file));
  }
  files::CloseText(file);
  return 0;
}

void ReadConfig() {
  if (ReadConfigFile(Config) != 0) files::FatalError(files::kNoConfigFile);
}

}  // namespace tally::input
