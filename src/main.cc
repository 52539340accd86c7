/*
 * Stores the arguments before the run starts, since until then ArgumentCount gives 0.
 */
#include "platform/command_line.h"
#include "platform/process.h"
#include "run/run_main.h"

int main(int argc, char** argv) {
  tally::platform::GuardStandardStreams();
  tally::platform::SetCommandLine(argc, argv);
  tally::run::RunMain();
}
