// The start and the end of the process.
#pragma once

#include <string>
#include <string_view>

namespace tally::platform {

// Before anything else: a standard input, output or error that the host left closed is opened
// on the null device, so that no file the program opens takes its place and receives console
// text; and a file-size limit makes a write fail instead of ending the process.
void GuardStandardStreams();

// Whether the host left standard output closed (GuardStandardStreams then put the null device
// there): what an option prints then goes nowhere, which it must say rather than succeed.
bool StandardOutputWasClosed();

// The name of the account the process runs as, for a sysop's message.
std::string ThisAccountName();

// Where the system keeps the manual of the program ("tally" or "tally-watch"), as the first
// words of a help text's sentence: "The manual page tally(1)" here, the text file beside the
// program on Windows.
std::string ManualOf(std::string_view program);

// The command of the system's shell that makes an empty file of that name in the current
// directory: for a fix that a sysop types.
std::string EmptyFileCommand(std::string_view name);

}  // namespace tally::platform
