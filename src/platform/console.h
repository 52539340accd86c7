// The local console of 80 columns, written directly rather than through standard output, so
// the error screen cannot be redirected. Texts are code page 437 bytes. Without a local
// console the text goes to standard error, without colours or cursor moves. The console is
// found when something is first shown: a run that shows nothing never opens it.
#pragma once

#include <string_view>

namespace tally::platform {

// True when there is a local console to paint on (a terminal; on Windows a console window).
// Without one, under a watcher, a service or cron, what is written goes to standard error.
bool ConsoleIsTerminal();

void ClearScreen();

// PC colours: foreground 0 to 15, background 0 to 7.
void SetForeground(int colour);
void SetBackground(int colour);

// Column and row counted from 1.
void MoveCursor(int column, int row);

// Not WriteConsole: windows.h makes that name a macro.
void WriteConsoleText(std::string_view text);
void EndConsoleLine();

// Sounds the bell; moves nothing.
void WriteBell();

// Gives the console back the colours it had before the program changed them; the cursor stays.
void RestoreConsole();

}  // namespace tally::platform
