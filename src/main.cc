#include "platform/command_line.h"
#include "run/run_main.h"

int main(int argc, char** argv) {
  tally::platform::SetCommandLine(argc, argv);
  tally::run::RunMain();
}
