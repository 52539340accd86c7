#include "files/process_end.h"

#include <cstdlib>

#include "files/text_output.h"
#include "platform/console.h"

namespace tally::files {

void EndProcess(int exitCode) {
  FinishFiles();
  platform::RestoreConsole();  // the shell's next output must not stay in the error screen's white
  std::exit(exitCode);
}

}  // namespace tally::files
