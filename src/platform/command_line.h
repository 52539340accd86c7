// The program's command line, handed over once by main.
#pragma once

#include <string>

namespace tally::platform {

void SetCommandLine(int argc, char** argv);

// The number of arguments after the program name.
int ArgumentCount();

// Argument n, counted from 1; empty when there is none.
std::string Argument(int n);

}  // namespace tally::platform
