#include "input/config.h"

#include "files/text_file.h"
#include "input/integer_or_zero.h"
#include "run/fatal_error.h"
#include "util/colour_table.h"
#include "util/text.h"

namespace tally::input {

namespace {

std::string DirectoryField(std::string_view line) {
  constexpr std::size_t kMax = 35;
  return util::Cut(util::EnsureTrailingBackslash(util::Cut(util::TrimBoth(line), kMax)), kMax);
}

// Colour number n selects attribute n - 1; other numbers select nothing.
std::string ColourField(std::string_view line) {
  const auto number = static_cast<std::int16_t>(IntegerOrZero(line));
  if (number < 1 || number > util::kColourTableSize) return {};
  return util::ColourTable(number - 1);
}

}  // namespace

void ApplyConfigLine(ConfigRecord& config, int lineNumber, std::string_view line) {
  switch (lineNumber) {
    case 2: config.bbsTitle = util::Cut(util::TrimRight(line), 36); break;
    case 5: config.displayName = util::Cut(util::TrimBoth(line), 12); break;
    case 6: config.displayDir = DirectoryField(line); break;
    case 7: config.bbsDir = DirectoryField(line); break;
    case 8: config.exclusionRule = util::Cut(util::TrimBoth(line), 4); break;
    case 9: config.titleColour = ColourField(line); break;
    case 10: config.subtitleColour = ColourField(line); break;
    case 11: config.frameColour = ColourField(line); break;
    case 12: config.headerColour = ColourField(line); break;
    case 13: config.oddRowColour = ColourField(line); break;
    case 14: config.evenRowColour = ColourField(line); break;
    case 15: config.creditColour = ColourField(line); break;
    default: break;  // lines 1, 3 and 4 hold nothing the program uses
  }
}

int ReadConfigFile(ConfigRecord& config) {
  files::TextFile file;
  if (const int error = files::OpenText(file, "TALLY.CFG"); error != 0) return error;
  config.bbsTitle.clear();  // a file of fewer than two lines has no title
  for (int lineNumber = 1; !files::AtEnd(file) && lineNumber <= kConfigLines; ++lineNumber) {
    ApplyConfigLine(config, lineNumber, files::ReadLine(file));
  }
  files::CloseText(file);
  return 0;
}

void ReadConfig() {
  if (ReadConfigFile(Config) != 0) run::FatalError(run::kNoConfigFile);
}

}  // namespace tally::input
