/*
 * Writes the plain list screen under the configured directory and name, in three steps: begin the
 * file, read the list and render it, finish the file.
 */
#include "display/plain_display.h"

#include "display/display_file.h"
#include "display/plain_screen.h"
#include "files/board_files.h"
#include "input/config.h"
#include "list/caller_list.h"

namespace tally::display {

void WritePlainDisplay() {
  const input::ConfigRecord& config = input::Config;
  files::Replacement file;
  const std::string path =
      config.displayDir + config.displayName + std::string(files::kPlainScreenExtension);
  CreateDisplayFile(file, path, files::kCannotCreatePlainDisplay);
  // The list is read only after the file could be begun, so a creation error comes before a read
  // error.
  FinishDisplayFile(file, BuildPlainScreen(config.bbsTitle, list::ReadCallerList()),
                    files::kCannotCreatePlainDisplay);
}

}  // namespace tally::display
