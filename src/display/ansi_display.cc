#include "display/ansi_display.h"

#include "display/ansi_screen.h"
#include "display/display_file.h"
#include "input/config.h"
#include "list/caller_list.h"

namespace tally::display {

void WriteAnsiDisplay() {
  const input::ConfigRecord& config = input::Config;
  platform::TextFile file;
  CreateDisplayFile(file, config.displayDir + config.displayName + ".CLR",
                    run::kCannotCreateAnsiDisplay);
  FinishDisplayFile(file, BuildAnsiScreen(config, list::ReadCallerList()));
}

}  // namespace tally::display
