#include "display/display_file.h"

namespace tally::display {

void CreateDisplayFile(platform::TextFile& file, const std::string& path,
                       run::FatalErrorCode code) {
  if (platform::CreateReplacement(file, path) != 0) run::FatalError(code);
}

void FinishDisplayFile(platform::TextFile& file, std::string_view screen) {
  platform::WriteText(file, screen);
  // Atomic is enough: the next call writes the screen again, while the list has only itself.
  platform::CommitReplacement(file, platform::Durability::kAtomic);
}

}  // namespace tally::display
