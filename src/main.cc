#include <string>

#include "check/board_check.h"
#include "check/board_mend.h"
#include "platform/command_line.h"
#include "platform/process.h"
#include "run/run_main.h"

int main(int argc, char** argv) {
  tally::platform::GuardStandardStreams();
  tally::platform::SetCommandLine(argc, argv);
  // The check and the mend stand above the run, whose stages they go through without effect.
  if (tally::platform::ArgumentCount() == 1) {
    const std::string argument = tally::platform::Argument(1);
    if (argument == "--check") tally::check::CheckBoard();
    if (argument == "--mend") tally::check::MendBoard();
  }
  tally::run::RunMain();
}
