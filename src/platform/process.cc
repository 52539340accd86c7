#include "platform/process.h"

#include <cstdlib>

#include "platform/console.h"
#include "platform/text_file.h"

namespace tally::platform {

void EndProcess(int exitCode) {
  FinishFiles();
  RestoreConsole();  // the shell's next output must not stay in the error screen's white
  std::exit(exitCode);
}

}  // namespace tally::platform
