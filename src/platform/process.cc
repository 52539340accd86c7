#include "platform/process.h"

#include <cstdlib>

#include "platform/text_file.h"

namespace tally::platform {

void EndProcess(int exitCode) {
  FlushOpenTextFiles();
  std::exit(exitCode);
}

}  // namespace tally::platform
