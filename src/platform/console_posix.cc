#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "util/cp437.h"

namespace tally::platform {

namespace {

struct ConsoleState {
  bool prepared = false;
  int terminal = -1;  // the controlling terminal, or -1 to use standard error
  bool charsetKnown = false;
  bool utf8 = false;
};

ConsoleState console;

// PC colour numbers run blue first, ANSI ones red first.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void Prepare() {
  if (console.prepared) return;
  console.prepared = true;
  console.terminal = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

// Only asked when something is shown, so a normal run never sets up the locale.
bool UsesUtf8() {
  if (!console.charsetKnown) {
    console.charsetKnown = true;
    setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    console.utf8 = codeset != nullptr &&
                   (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  }
  return console.utf8;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nothing sensible is left to report a broken console to
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Escape sequences reach the terminal only; standard error gets the text alone.
void WriteControl(std::string_view sequence) {
  Prepare();
  if (console.terminal >= 0) WriteAll(console.terminal, sequence);
}

}  // namespace

void PrepareConsole() { Prepare(); }

void ClearScreen() { WriteControl("\x1B[2J\x1B[H"); }

void SetForeground(int colour) {
  const int base = colour >= 8 ? 90 : 30;
  WriteControl("\x1B[" + std::to_string(base + kAnsiColour[colour % 8]) + "m");
}

void SetBackground(int colour) {
  WriteControl("\x1B[" + std::to_string(40 + kAnsiColour[colour % 8]) + "m");
}

void MoveCursor(int column, int row) {
  WriteControl("\x1B[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void WriteConsole(std::string_view text) {
  Prepare();
  std::string shown;
  if (UsesUtf8()) {
    for (char c : text) shown += util::Cp437ToUtf8(static_cast<unsigned char>(c));
  } else {
    shown = text;
  }
  WriteAll(console.terminal >= 0 ? console.terminal : STDERR_FILENO, shown);
}

void EndConsoleLine() {
  Prepare();
  if (console.terminal >= 0) {
    WriteAll(console.terminal, "\r\n");
  } else {
    WriteAll(STDERR_FILENO, "\n");
  }
}

void WriteBell() { WriteControl(std::string_view(&util::kBell, 1)); }

}  // namespace tally::platform
