#include "display/display_file.h"

#include "platform/console.h"

namespace tally::display {

void CreateDisplayFile(platform::TextFile& file, const std::string& path,
                       run::FatalErrorCode code) {
  if (platform::CreateReplacement(file, path) != 0) run::FatalError(code);
}

void FinishDisplayFile(platform::TextFile& file, std::string_view screen,
                       run::FatalErrorCode code) {
  platform::WriteText(file, screen);
  // Atomic is enough: the next call writes the screen again, while the list has only itself.
  switch (platform::CommitReplacement(file, platform::Durability::kAtomic)) {
    case platform::Placed::kInPlace: break;
    case platform::Placed::kDirectoryInTheWay: run::FatalError(code); break;
    case platform::Placed::kTargetInUse:
      // A board that shows the screen to a caller may hold it open (Windows keeps such a file
      // from being replaced). The caller still goes on the list; the next call writes it.
      platform::WriteConsoleText(file.name + " not replaced: another program holds it open");
      platform::EndConsoleLine();
      break;
  }
}

}  // namespace tally::display
