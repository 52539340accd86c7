#include "display/screen_files.h"

#include <string>

#include "display/ansi_screen.h"
#include "display/display_file.h"
#include "display/plain_screen.h"
#include "files/board_files.h"
#include "input/config.h"
#include "list/caller_list.h"

namespace tally::display {

namespace {

enum class Screen { kColour, kPlain };

// The screen's file is begun before the list is read: a screens' directory that is missing is
// the first error a run meets.
void WriteScreen(Screen screen) {
  const input::ConfigRecord& config = input::Config;
  const bool colour = screen == Screen::kColour;
  const files::FatalErrorCode code =
      colour ? files::kCannotCreateAnsiDisplay : files::kCannotCreatePlainDisplay;
  files::Replacement file;
  CreateDisplayFile(
      file,
      config.displayDir + config.displayName +
          std::string(colour ? files::kColourScreenExtension : files::kPlainScreenExtension),
      code);
  const list::ListLines lines = list::ReadCallerList();
  FinishDisplayFile(
      file, colour ? BuildAnsiScreen(config, lines) : BuildPlainScreen(config.bbsTitle, lines),
      code);
}

}  // namespace

void WriteAnsiDisplay() { WriteScreen(Screen::kColour); }

void WritePlainDisplay() { WriteScreen(Screen::kPlain); }

}  // namespace tally::display
