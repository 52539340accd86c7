#include "display/screen_files.h"

#include <string>
#include <string_view>

#include "display/ansi_screen.h"
#include "display/display_file.h"
#include "display/plain_screen.h"
#include "files/board_files.h"
#include "input/config.h"
#include "list/caller_list.h"

namespace tally::display {

namespace {

std::string ScreenPath(std::string_view extension) {
  return input::Config.displayDir + input::Config.displayName + std::string(extension);
}

}  // namespace

// The colour screen's file is begun before the list is read, so that a missing screens'
// directory is the first error a run meets; both screens show the list as that one read found.
void WriteScreens() {
  const input::ConfigRecord& config = input::Config;
  files::Replacement colour;
  CreateDisplayFile(colour, ScreenPath(files::kColourScreenExtension),
                    files::kCannotCreateAnsiDisplay);
  const list::ListLines lines = list::ReadCallerList();
  FinishDisplayFile(colour, BuildAnsiScreen(config, lines), files::kCannotCreateAnsiDisplay);
  files::Replacement plain;
  CreateDisplayFile(plain, ScreenPath(files::kPlainScreenExtension),
                    files::kCannotCreatePlainDisplay);
  FinishDisplayFile(plain, BuildPlainScreen(config.bbsTitle, lines),
                    files::kCannotCreatePlainDisplay);
}

}  // namespace tally::display
