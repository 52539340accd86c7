/*
 * Keeps what main hands over for the other functions to read; until SetCommandLine has run, there
 * seem to be no arguments.
 */
#include "platform/command_line.h"

namespace tally::platform {

namespace {

int storedCount = 0;
char** storedArguments = nullptr;

}  // namespace

void SetCommandLine(int argc, char** argv) {
  storedCount = argc;
  // Only the pointer is kept, so the array must outlive every later call.
  storedArguments = argv;
}

// Without the test, a count of 0 would give -1.
int ArgumentCount() { return storedCount > 0 ? storedCount - 1 : 0; }

std::string ProgramAsTyped() {
  const std::string typed =
      storedCount > 0 && storedArguments[0] != nullptr ? storedArguments[0] : "";
  if (typed.empty()) return "tally";
  return typed.find(' ') == std::string::npos ? typed : "\"" + typed + "\"";
}

std::string Argument(int n) {
  if (n < 1 || n > ArgumentCount()) return {};
  return storedArguments[n];
}

}  // namespace tally::platform
