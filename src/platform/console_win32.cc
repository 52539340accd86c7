#include <string>

#include "platform/console.h"
#include "platform/win32.h"
#include "util/cp437.h"

namespace tally::platform {

namespace {

struct ConsoleState {
  bool prepared = false;
  HANDLE screen = INVALID_HANDLE_VALUE;  // the console's screen buffer, or none: standard error
  WORD original = 0x07;                  // the attributes at the cursor when the program started
  WORD attributes = 0x07;                // those in force now
  bool coloured = false;                 // colours were changed and must be given back
};

ConsoleState console;

// A console that shows no window (a program started with CREATE_NO_WINDOW, as a watcher or a
// service starts it) is nobody's screen: where standard error is a pipe or a file, that is
// where the text is read.
bool HiddenWithErrorElsewhere() {
  if (GetConsoleWindow() != nullptr) return false;
  const DWORD type = GetFileType(GetStdHandle(STD_ERROR_HANDLE));
  return type == FILE_TYPE_PIPE || type == FILE_TYPE_DISK;
}

void Prepare() {
  if (console.prepared) return;
  console.prepared = true;
  if (HiddenWithErrorElsewhere()) return;
  const HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (screen == INVALID_HANDLE_VALUE) return;
  if (!GetConsoleScreenBufferInfo(screen, &info)) {
    CloseHandle(screen);
    return;
  }
  console.screen = screen;
  console.original = info.wAttributes;
  // The screen is cleared in the colours found at the cursor, blinking (the bright background
  // bit of the attribute) off.
  console.attributes = info.wAttributes & 0x7F;
}

SMALL_RECT Window() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(console.screen, &info);
  return info.srWindow;
}

void Show(std::wstring_view text) {
  DWORD written = 0;
  WriteConsoleW(console.screen, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Without a console the text goes to standard error as UTF-8, as it does elsewhere; nothing
// sensible is left to report a broken one to.
void WriteStandardError(std::string_view bytes) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(error, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void SetAttributes(WORD attributes) {
  console.attributes = attributes;
  console.coloured = true;
  if (console.screen != INVALID_HANDLE_VALUE) SetConsoleTextAttribute(console.screen, attributes);
}

}  // namespace

bool ConsoleIsTerminal() {
  Prepare();
  return console.screen != INVALID_HANDLE_VALUE;
}

void ClearScreen() {
  Prepare();
  if (console.screen == INVALID_HANDLE_VALUE) return;
  const SMALL_RECT window = Window();
  const DWORD width = static_cast<DWORD>(window.Right - window.Left + 1);
  for (SHORT row = window.Top; row <= window.Bottom; ++row) {
    const COORD start{window.Left, row};
    DWORD done = 0;
    FillConsoleOutputCharacterW(console.screen, L' ', width, start, &done);
    FillConsoleOutputAttribute(console.screen, console.attributes, width, start, &done);
  }
  SetConsoleCursorPosition(console.screen, COORD{window.Left, window.Top});
}

// PC colour numbers are the console's own attribute bits.
void SetForeground(int colour) {
  Prepare();
  SetAttributes(static_cast<WORD>((console.attributes & 0xF0) | (colour & 0x0F)));
}

void SetBackground(int colour) {
  Prepare();
  SetAttributes(static_cast<WORD>((console.attributes & 0x0F) | ((colour & 0x07) << 4)));
}

void MoveCursor(int column, int row) {
  Prepare();
  if (console.screen == INVALID_HANDLE_VALUE) return;
  const SMALL_RECT window = Window();
  SetConsoleCursorPosition(console.screen, COORD{static_cast<SHORT>(window.Left + column - 1),
                                                 static_cast<SHORT>(window.Top + row - 1)});
}

void WriteConsoleText(std::string_view text) {
  Prepare();
  std::string utf8;
  for (char c : text) utf8 += util::Cp437ToUtf8(static_cast<unsigned char>(c));
  if (console.screen == INVALID_HANDLE_VALUE) {
    WriteStandardError(utf8);
    return;
  }
  std::wstring wide(utf8.size(), L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         wide.data(), static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  Show(wide);
}

void EndConsoleLine() {
  Prepare();
  if (console.screen == INVALID_HANDLE_VALUE) {
    WriteStandardError("\n");
  } else {
    Show(L"\r\n");
  }
}

void WriteBell() {
  Prepare();
  if (console.screen != INVALID_HANDLE_VALUE) Show(L"\a");
}

void RestoreConsole() {
  if (console.coloured && console.screen != INVALID_HANDLE_VALUE) {
    SetConsoleTextAttribute(console.screen, console.original);
  }
  console.coloured = false;
}

}  // namespace tally::platform
