/*
 * Does the watcher's work through the Windows API: WidePath turns paths into UTF-16 on the way in,
 * and NarrowName turns names back on the way out. StartWatching puts a change notification handle
 * into the DirectoryWatch; WaitForChange waits on it and arms it again after each change, so the
 * start has to succeed first. RunProgram gives the program a pipe for its output, reads that to
 * its end and then fetches the exit code. It takes no notice of the account, and AccountForRuns
 * refuses a named one.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "platform/run_lock.h"
#include "platform/watch.h"
#include "platform/win32.h"
// clang-format off
#include <shellapi.h>  // after windows.h, which it needs
// clang-format on

namespace tally::platform {

namespace {

using win32::NarrowName;
using win32::WidePath;

// A run's output past this is dropped from the front: the report needs its last lines only.
constexpr std::size_t kOutputKept = 64 * 1024;

// Call it straight after the call that failed: another one in between may set a new error.
int LastError() { return static_cast<int>(GetLastError()); }

// "C:\BBS" gets a backslash before the name, "C:\" keeps the one it has. An empty directory leaves
// the bare name, which means the current directory.
std::wstring Joined(const std::string& directory, const std::string& name) {
  std::wstring path = WidePath(directory);
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path + WidePath(name);
}

DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(WidePath(path).c_str()); }

// One argument as the C runtime of the program started reads it back: quoted, with the
// backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  // Backslashes are held back until the next character is known, because they are special only in
  // front of a quote.
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // One backslash and a quote become three backslashes and a quote: two for the backslash, one
    // to escape the quote. Before other characters the number stays as it is.
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

}  // namespace

std::vector<std::string> WatcherArguments(int, char**) {
  // The narrow arguments are in the system's ANSI code page; the wide ones are what was typed.
  std::vector<std::string> arguments;
  int count = 0;
  // The list is one block that LocalFree releases. On failure it is null, the loop does not run
  // and LocalFree does nothing. Counting from 1 leaves out the program's name.
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(NarrowName(wide[i]));
  LocalFree(wide);
  return arguments;
}

std::string ResolvedPath(std::string_view path) {
  // Access 0 asks for no reading or writing, so a file that others have open does not get in the
  // way. FILE_FLAG_BACKUP_SEMANTICS is what lets a directory be opened.
  const HANDLE file =
      CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::wstring resolved(32768, L'\0');
  const DWORD length =
      GetFinalPathNameByHandleW(file, resolved.data(), static_cast<DWORD>(resolved.size()),
                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(file);
  // When the buffer is too small, the call returns the size it needs instead of the length
  // written, hence the second test.
  if (length == 0 || length >= resolved.size()) return "";
  resolved.resize(length);
  // The longer prefix has to be tried first, since it begins with the shorter one.
  // \\?\UNC\server\share becomes \\server\share, and \\?\C:\BBS becomes C:\BBS.
  if (resolved.starts_with(L"\\\\?\\UNC\\")) {
    resolved = L"\\\\" + resolved.substr(8);
  } else if (resolved.starts_with(L"\\\\?\\")) {
    resolved = resolved.substr(4);
  }
  return NarrowName(resolved);
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The attributes are those of the link itself, so a symbolic link, being a reparse point, does not
// count.
bool IsRegularFile(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// Goes by attributes alone: neither the ending of the name nor the right to execute is looked at.
// A link to a file counts, unlike in IsRegularFile.
bool IsExecutableFile(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

std::string OwnDirectory() {
  std::wstring self(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  self.resize(length);
  return NarrowName(self.substr(0, self.find_last_of(L'\\')));
}

std::string FoundOnPath(std::string_view name) {
  std::wstring path(32768, L'\0');
  // Without a PATH the call returns 0, the text becomes empty and the loop does not run.
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
  std::wstring_view rest = path;
  while (!rest.empty()) {
    const std::size_t semicolon = rest.find(L';');
    const std::wstring directory(rest.substr(0, semicolon));
    rest = semicolon == std::wstring_view::npos ? L"" : rest.substr(semicolon + 1);
    // Only absolute entries: a relative one changes with the current directory.
    if (directory.size() < 3 || directory[1] != L':' || directory[2] != L'\\') continue;
    const std::string candidate =
        NarrowName(directory + (directory.back() == L'\\' ? L"" : L"\\")) + std::string(name);
    if (IsExecutableFile(candidate)) return ResolvedPath(candidate);
  }
  return "";
}

std::string ExecutableName(std::string_view base) { return std::string(base) + ".exe"; }

bool HoldWatcherLock(const std::string& directory, bool& held) {
  // TALLY.CFG, as for the runs' own lock, so that the lock holds for every name of the
  // directory and through a file server; another byte than theirs.
  held = false;
  // Reading rights are enough for a lock here, so a TALLY.CFG that may not be written can still be
  // locked. All sharing is allowed, so that this handle does not keep runs from opening the file.
  const HANDLE file = CreateFileW(Joined(directory, "TALLY.CFG").c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return true;
  // LockFileEx takes the place of the byte from this structure, having no parameter for it.
  OVERLAPPED at{};
  at.Offset = kWatcherByte;
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    // The error is read before CloseHandle can change it. A lock violation means that another
    // holds the byte; any other failure lets the watcher go on with `held` false.
    const bool another = GetLastError() == ERROR_LOCK_VIOLATION;
    CloseHandle(file);
    return !another;
  }
  held = true;
  return true;  // the handle stays open for as long as the process lives
}

std::vector<DirectoryEntry> ListDirectory(const std::string& directory) {
  std::vector<DirectoryEntry> entries;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(Joined(directory, "*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return entries;
  // The search has already filled in the first entry, so the loop handles one before it asks for
  // the next.
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const bool regular =
        (found.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
    // No file number here: the time it was made tells a new file from an old one of its name.
    const std::uint64_t made =
        (static_cast<std::uint64_t>(found.ftCreationTime.dwHighDateTime) << 32) |
        found.ftCreationTime.dwLowDateTime;
    entries.push_back({NarrowName(name), regular, made});
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return entries;
}

int StartWatching(const std::string& directory, DirectoryWatch& watch) {
  // FALSE leaves subdirectories out. The handle tells that something changed but not what, so the
  // directory has to be listed to find out.
  const HANDLE change =
      FindFirstChangeNotificationW(WidePath(directory).c_str(), FALSE,
                                   FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                       FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_ATTRIBUTES);
  if (change == INVALID_HANDLE_VALUE) return LastError();
  watch.handle = reinterpret_cast<std::intptr_t>(change);
  return 0;
}

bool WaitForChange(DirectoryWatch& watch, int timeoutMs) {
  const HANDLE change = reinterpret_cast<HANDLE>(watch.handle);
  // A `timeoutMs` of -1 becomes INFINITE in the cast.
  switch (WaitForSingleObject(change, static_cast<DWORD>(timeoutMs))) {
    // Without arming it again the handle would stay signalled and each later wait would end at
    // once. Where that fails, the watch counts as ended.
    case WAIT_OBJECT_0: return FindNextChangeNotification(change) != 0;
    case WAIT_TIMEOUT: return true;
    default: return false;
  }
}

// The system checks and renames in one call: of two processes that claim the same file, the later
// one fails, because `from` is gone.
int RenameInDirectory(const std::string& directory, const std::string& from,
                      const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING: what stands at `to` makes it fail.
  return MoveFileExW(Joined(directory, from).c_str(), Joined(directory, to).c_str(), 0) != 0
             ? 0
             : LastError();
}

int RemoveFileInDirectory(const std::string& directory, const std::string& name) {
  const std::wstring path = Joined(directory, name);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  // A link to a directory has this attribute as well, and so is left too.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_DIRECTORY;
  if (DeleteFileW(path.c_str())) return 0;
  // A read-only file: its own, or the batch's, which the watcher was to remove.
  if (GetLastError() == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY) &&
      SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) &&
      DeleteFileW(path.c_str())) {
    return 0;
  }
  // The error is that of the last step tried, which for a read-only file may be the change of
  // attributes or the second delete.
  return LastError();
}

bool AccountForRuns(const std::string&, const std::string& named, RunAccount& account,
                    std::string& reason) {
  account = {};
  wchar_t name[257];
  DWORD length = 257;
  account.name = GetUserNameW(name, &length) ? NarrowName(name) : "this account";
  // Any name is refused, even that of the account the watcher runs as.
  if (!named.empty()) {
    reason = "--as is for Linux: on Windows the runs are started as this account";
    return false;
  }
  return true;
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& directory, const RunAccount&) {
  ProgramRun run;
  // Handles made with this can be inherited, which the program needs to use them as its standard
  // handles.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  if (!CreatePipe(&reading, &writing, &inherit, 0)) return run;
  // The reading end is the watcher's alone. If the program held it too, its writes would not fail
  // once the watcher was gone.
  SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0);
  const HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = writing;
  startup.hStdError = writing;  // the console text goes to the same pipe
  // The program's name comes first, as the started program expects its arguments to begin with it.
  // The text must be writable, since CreateProcessW may change it.
  std::wstring command = Quoted(WidePath(program));
  for (const std::string& argument : arguments) command += L" " + Quoted(WidePath(argument));
  PROCESS_INFORMATION process{};
  // No console of its own: without one, a run's fatal error is the one line on standard error.
  const BOOL started =
      CreateProcessW(WidePath(program).c_str(), command.data(), nullptr, nullptr, TRUE,
                     CREATE_NO_WINDOW, nullptr, WidePath(directory).c_str(), &startup, &process);
  // While the watcher held a writing end itself, the read below would never end.
  CloseHandle(writing);
  if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
  if (!started) {
    CloseHandle(reading);
    return run;
  }
  char bytes[4096];
  DWORD got = 0;
  // ReadFile fails once the last writing end is closed, so a failure is the usual end of the
  // output.
  while (ReadFile(reading, bytes, sizeof bytes, &got, nullptr) && got > 0) {
    run.output.append(bytes, got);
    if (run.output.size() > 2 * kOutputKept) run.output.erase(0, run.output.size() - kOutputKept);
  }
  CloseHandle(reading);
  // A program can close its output before it ends, so the exit code has to wait for the process
  // itself.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  // A crash code turns negative in the cast: 0xC0000005 gives -1073741819.
  run.exitCode = static_cast<int>(code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return run;
}

namespace {

// Ctrl+C, a closed console, a log-off and a shutdown are all treated alike. ExitProcess does not
// return; the line after it only satisfies the signature.
BOOL WINAPI EndOnControl(DWORD) {
  ExitProcess(0);
  return TRUE;
}

}  // namespace

void EndOnStopSignals() { SetConsoleCtrlHandler(EndOnControl, TRUE); }

std::uint64_t ProcessNumber() { return GetCurrentProcessId(); }

}  // namespace tally::platform
