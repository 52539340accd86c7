#include "display/display_file.h"

#include "input/config.h"
#include "platform/console.h"

namespace tally::display {

void CreateDisplayFile(files::Replacement& file, const std::string& path, files::FatalErrorCode code) {
  if (files::CreateReplacement(file, path) != 0) files::FatalError(code, input::Config.displayName);
}

void FinishDisplayFile(files::Replacement& file, std::string_view screen, files::FatalErrorCode code) {
  files::WriteText(file, screen);
  // Atomic is enough: the next call writes the screen again, while the list has only itself.
  switch (files::CommitReplacement(file, files::Durability::kAtomic)) {
    case files::Placed::kInPlace: break;
    case files::Placed::kDirectoryInTheWay:
      files::FatalError(code, input::Config.displayName);
      break;
    case files::Placed::kTargetInUse:
      // A board that shows the screen to a caller may hold it open (Windows keeps such a file
      // from being replaced). The caller still goes on the list; the next call writes it.
      platform::WriteConsoleText(file.text.name + " not replaced: another program holds it open");
      platform::EndConsoleLine();
      break;
  }
}

}  // namespace tally::display
