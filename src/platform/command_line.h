// The program's command line, handed over once by main.
#pragma once

#include <string>

namespace tally::platform {

void SetCommandLine(int argc, char** argv);

// The number of arguments after the program name.
int ArgumentCount();

// The program's name as it was typed ("tally", "./tally", "C:\TALLY\TALLY.EXE"), in quotes
// where it holds a blank: typed in the same directory, it starts the same program again. "tally"
// where the system gave none.
std::string ProgramAsTyped();

// Argument n, counted from 1; empty when there is none.
std::string Argument(int n);

// Argument n in code page 437, as far as its characters have a place there: typed in UTF-8 on
// POSIX (a text that is no valid UTF-8, or has a character that code page 437 lacks, stays as
// typed), read from the wide command line on Windows, where the narrow one is the ANSI code
// page's. For a word to look for in the board's files.
std::string ArgumentInCp437(int n);

}  // namespace tally::platform
