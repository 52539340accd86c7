#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "util/colour_table.h"
#include "util/cp437.h"

namespace tally::platform {

namespace {

struct ConsoleState {
  bool prepared = false;
  int terminal = -1;  // the controlling terminal, or -1 to use standard error
  bool charsetKnown = false;
  bool utf8 = false;
  bool coloured = false;  // colours were changed and must be given back
};

ConsoleState console;

void Prepare() {
  if (console.prepared) return;
  console.prepared = true;
  console.terminal = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

// The character set that the locale names, as the C library looks the locale up: LC_ALL, else
// LC_CTYPE, else LANG; the part after the "." and before any "@". Empty when none is named.
std::string LocaleCharset() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    const std::string_view locale(value);
    const std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) return {};
    const std::string_view charset = locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
    std::string folded;  // "UTF-8", "utf8" and "UTF_8" are one name
    for (char c : charset) {
      if (c == '-' || c == '_') continue;
      folded += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return folded;
  }
  return {};
}

// An after-call event often runs with no locale at all, on a terminal that speaks UTF-8: the
// box characters are shown as UTF-8 unless the locale names another character set (a code page
// 437 locale gets the bytes as they are).
bool UsesUtf8() {
  if (!console.charsetKnown) {
    console.charsetKnown = true;
    const std::string charset = LocaleCharset();
    console.utf8 = charset.empty() || charset == "utf8";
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

bool ConsoleIsTerminal() {
  Prepare();
  return console.terminal >= 0;
}

void ClearScreen() { WriteControl("\x1B[2J\x1B[H"); }

void SetForeground(int colour) {
  console.coloured = true;
  const int base = colour >= 8 ? 90 : 30;
  WriteControl("\x1B[" + std::to_string(base + util::kAnsiDigitOfPcColour[colour % 8]) + "m");
}

void SetBackground(int colour) {
  console.coloured = true;
  WriteControl("\x1B[" + std::to_string(40 + util::kAnsiDigitOfPcColour[colour % 8]) + "m");
}

void MoveCursor(int column, int row) {
  WriteControl("\x1B[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void WriteConsoleText(std::string_view text) {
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

void RestoreConsole() {
  if (console.coloured) WriteControl("\x1B[0m");
  console.coloured = false;
}

}  // namespace tally::platform
