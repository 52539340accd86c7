#include "display/plain_display.h"

#include "display/display_file.h"
#include "display/plain_screen.h"
#include "input/config.h"
#include "list/caller_list.h"

namespace tally::display {

void WritePlainDisplay() {
  const input::ConfigRecord& config = input::Config;
  platform::TextFile file;
  CreateDisplayFile(file, config.displayDir + config.displayName + ".BBS",
                    run::kCannotCreatePlainDisplay);
  FinishDisplayFile(file, BuildPlainScreen(config.bbsTitle, list::ReadCallerList()));
}

}  // namespace tally::display
