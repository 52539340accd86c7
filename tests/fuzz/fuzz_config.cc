// TALLY.CFG into the configuration record.
#include "input/config.h"
#include "tests/fuzz/fuzz_support.h"
#include "util/colour_table.h"

namespace {

// Passes an empty field, which is what an unusable colour number such as 0 or 129 leaves, or an
// exact table entry. Text copied from the file would match neither and fail.
bool IsColour(const std::string& field) {
  if (field.empty()) return true;
  for (int attribute = 0; attribute < tally::util::kColourTableSize; ++attribute) {
    if (field == tally::util::ColourTable(attribute)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tally::fuzz::Require;
  tally::fuzz::WriteBoardFile("TALLY.CFG", data, size);
  // The record is global and outlives one input, so without this reset a field set by an earlier
  // input could be checked against the wrong file.
  tally::input::Config = {};
  tally::input::ReadConfig();
  const tally::input::ConfigRecord& config = tally::input::Config;
  Require(config.bbsTitle.size() <= 36, "title length");
  Require(config.displayName.size() <= 12, "display name length");
  // The 35 includes the backslash the reader may append: 34 characters grow to 35, and 35 get
  // none.
  Require(config.displayDir.size() <= 35 && config.bbsDir.size() <= 35, "directory length");
  Require(config.exclusionRule.size() <= 4, "rule length");
  for (const std::string* colour : {&config.titleColour, &config.subtitleColour, &config.frameColour,
                                    &config.headerColour, &config.oddRowColour, &config.evenRowColour,
                                    &config.creditColour}) {
    Require(IsColour(*colour), "colour from the table");
  }
  return 0;
}
