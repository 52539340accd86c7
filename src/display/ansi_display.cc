/*
 * Renders the caller list in colour and puts it in place of the board's ANSI display file.
 */
#include "display/ansi_display.h"

#include "display/ansi_screen.h"
#include "display/display_file.h"
#include "files/board_files.h"
#include "input/config.h"
#include "list/caller_list.h"

namespace tally::display {

void WriteAnsiDisplay() {
  const input::ConfigRecord& config = input::Config;
  files::Replacement file;
  const std::string path =
      config.displayDir + config.displayName + std::string(files::kColourScreenExtension);
  CreateDisplayFile(file, path, files::kCannotCreateAnsiDisplay);
  // The list is read only once the replacement exists, and the old file stays until the commit.
  FinishDisplayFile(file, BuildAnsiScreen(config, list::ReadCallerList()),
                    files::kCannotCreateAnsiDisplay);
}

}  // namespace tally::display
