#define _CRT_RAND_S  // rand_s, from the system's own random numbers
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"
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

// After a stop request, how long a run may go on before it is made to stop.
constexpr DWORD kStopGraceMs = 30 * 1000;

// Set by the console's control handler, which runs on a thread of its own.
volatile LONG stopRequested = 0;
HANDLE stopEvent = nullptr;
// The run going on, for the control handler to end once the grace is over.
HANDLE volatile runningProcess = nullptr;

int LastError() { return static_cast<int>(GetLastError()); }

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
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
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
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(NarrowName(wide[i]));
  LocalFree(wide);
  return arguments;
}

std::string ResolvedPath(std::string_view path) {
  const HANDLE file =
      CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::wstring resolved(32768, L'\0');
  const DWORD length =
      GetFinalPathNameByHandleW(file, resolved.data(), static_cast<DWORD>(resolved.size()),
                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(file);
  if (length == 0 || length >= resolved.size()) return "";
  resolved.resize(length);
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

namespace {

bool IsExecutableFile(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace

std::string OwnDirectory() {
  std::wstring self(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  self.resize(length);
  return NarrowName(self.substr(0, self.find_last_of(L'\\')));
}

std::string FoundOnPath(std::string_view name) {
  std::wstring path(32768, L'\0');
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
  const HANDLE file = CreateFileW(Joined(directory, "TALLY.CFG").c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return true;
  OVERLAPPED at{};
  at.Offset = kWatcherByte;
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const bool another = GetLastError() == ERROR_LOCK_VIOLATION;
    CloseHandle(file);
    return !another;
  }
  held = true;
  return true;  // the handle stays open for as long as the process lives
}

DirectoryEntry LookAt(const std::string& directory, const std::string& name) {
  // The name itself, not what a link or a junction leads to; no access asked, so that a file
  // the batch holds open can still be looked at.
  const std::wstring path = Joined(directory, name);
  const HANDLE file = CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  constexpr DWORD kNotRegular =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    return {(attributes & kNotRegular) == 0 ? EntryKind::kRegularFile : EntryKind::kOther, 0};
  }
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(file, &information) != 0;
  const bool disk = GetFileType(file) == FILE_TYPE_DISK;
  CloseHandle(file);
  if (!known) return {EntryKind::kOther, 0};
  const bool regular = disk && (information.dwFileAttributes & kNotRegular) == 0;
  // The file's number on its volume: a name made again at once is another file, whatever its
  // creation time (which NTFS hands on to a name made again within 15 seconds).
  return {
      regular ? EntryKind::kRegularFile : EntryKind::kOther,
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

std::vector<std::string> ListNames(const std::string& directory) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(Joined(directory, "*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(NarrowName(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

int StartWatching(const std::string& directory, DirectoryWatch& watch) {
  const HANDLE change =
      FindFirstChangeNotificationW(WidePath(directory).c_str(), FALSE,
                                   FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                       FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_ATTRIBUTES);
  if (change == INVALID_HANDLE_VALUE) return LastError();
  watch.handle = reinterpret_cast<std::intptr_t>(change);
  return 0;
}

DirectoryChanges WaitForChanges(DirectoryWatch& watch, int timeoutMs) {
  // The notification names nothing: after one, every name is looked at.
  DirectoryChanges changes;
  if (stopRequested != 0) return changes;
  const HANDLE change = reinterpret_cast<HANDLE>(watch.handle);
  const HANDLE both[2] = {change, stopEvent};
  switch (WaitForMultipleObjects(stopEvent != nullptr ? 2 : 1, both, FALSE,
                                 static_cast<DWORD>(timeoutMs))) {
    case WAIT_OBJECT_0:
      changes.lost = true;
      changes.ended = FindNextChangeNotification(change) == 0;
      return changes;
    case WAIT_OBJECT_0 + 1:
    case WAIT_TIMEOUT: return changes;
    default: changes.ended = true; return changes;
  }
}

int RenameInDirectory(const std::string& directory, const std::string& from,
                      const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING: what stands at `to` makes it fail.
  if (MoveFileExW(Joined(directory, from).c_str(), Joined(directory, to).c_str(), 0) != 0) return 0;
  const int error = LastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? kAlreadyExists : error;
}

int RemoveFileInDirectory(const std::string& directory, const std::string& name) {
  const std::wstring path = Joined(directory, name);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_DIRECTORY;
  if (DeleteFileW(path.c_str())) return 0;
  // A read-only file: its own, or the batch's, which the watcher was to remove.
  if (GetLastError() == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY) &&
      SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) &&
      DeleteFileW(path.c_str())) {
    return 0;
  }
  return LastError();
}

bool TakeAccount(const std::string&, const std::string& named, WatchAccount& account,
                 std::string& reason) {
  account = {};
  wchar_t name[257];
  DWORD length = 257;
  account.name = GetUserNameW(name, &length) ? NarrowName(name) : "this account";
  if (!named.empty()) {
    reason = "--as is for Linux: on Windows the runs are started as this account";
    return false;
  }
  return true;
}

bool IsTrustedProgram(const std::string& path, const WatchAccount&, std::string& reason) {
  // Who may change it is the file's and its folders' security, which the installation sets:
  // here it must be an executable file at all.
  if (IsExecutableFile(path)) return true;
  reason = path + " is not an executable file";
  return false;
}

std::uint64_t UnforeseeableNumber() {
  unsigned int high = 0;
  unsigned int low = 0;
  if (rand_s(&high) != 0 || rand_s(&low) != 0) {
    high ^= GetCurrentProcessId();
    low ^= static_cast<unsigned int>(GetTickCount64());
  }
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

namespace {

// Only these handles reach a run, none other of the watcher's: the null device, and the pipe
// (its output and error).
struct StartHandles {
  std::vector<char> attributes;
  HANDLE list[2];
};

bool LimitInheritance(StartHandles& handles, STARTUPINFOEXW& startup) {
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  handles.attributes.resize(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(handles.attributes.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return false;
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.list,
                                 sizeof handles.list, nullptr, nullptr)) {
    DeleteProcThreadAttributeList(list);
    return false;
  }
  startup.lpAttributeList = list;
  return true;
}

// A job that ends its processes when the watcher ends, however it ends.
HANDLE RunsJob() {
  static const HANDLE job = [] {
    const HANDLE made = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (made != nullptr) {
      SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    return made;
  }();
  return job;
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& directory, const std::string&) {
  ProgramRun run;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  if (!CreatePipe(&reading, &writing, &inherit, 0)) {
    run.startError = LastError();
    return run;
  }
  SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0);
  const HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nothing;
  startup.StartupInfo.hStdOutput = writing;
  startup.StartupInfo.hStdError = writing;  // the console text goes to the same pipe
  StartHandles handles{{}, {nothing, writing}};
  const bool limited = nothing != INVALID_HANDLE_VALUE && LimitInheritance(handles, startup);
  std::wstring command = Quoted(WidePath(program));
  for (const std::string& argument : arguments) command += L" " + Quoted(WidePath(argument));
  PROCESS_INFORMATION process{};
  // No console of its own: without one, a run's fatal error is the one line on standard error.
  // Suspended until it is in the watcher's job, so that not a moment of it outlives the watcher.
  const DWORD flags =
      CREATE_NO_WINDOW | CREATE_SUSPENDED | (limited ? EXTENDED_STARTUPINFO_PRESENT : 0);
  const BOOL started =
      CreateProcessW(WidePath(program).c_str(), command.data(), nullptr, nullptr, TRUE, flags,
                     nullptr, WidePath(directory).c_str(), &startup.StartupInfo, &process);
  const int startError = started ? 0 : LastError();
  if (limited) DeleteProcThreadAttributeList(startup.lpAttributeList);
  CloseHandle(writing);
  if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
  if (!started) {
    CloseHandle(reading);
    run.startError = startError;
    return run;
  }
  if (RunsJob() != nullptr) AssignProcessToJobObject(RunsJob(), process.hProcess);
  runningProcess = process.hProcess;
  ResumeThread(process.hThread);
  char bytes[4096];
  DWORD got = 0;
  while (ReadFile(reading, bytes, sizeof bytes, &got, nullptr) && got > 0) {
    run.output.append(bytes, got);
    if (run.output.size() > 2 * kOutputKept) run.output.erase(0, run.output.size() - kOutputKept);
  }
  CloseHandle(reading);
  WaitForSingleObject(process.hProcess, INFINITE);
  runningProcess = nullptr;
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  run.started = true;
  run.code = static_cast<int>(code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return run;
}

std::string SignalName(int signal) { return "signal " + std::to_string(signal); }

namespace {

BOOL WINAPI NoteStop(DWORD) {
  InterlockedExchange(&stopRequested, 1);
  if (stopEvent != nullptr) SetEvent(stopEvent);
  // This handler has a thread of its own: the run in progress is given its grace here.
  const HANDLE run = runningProcess;
  if (run != nullptr && WaitForSingleObject(run, kStopGraceMs) == WAIT_TIMEOUT) {
    TerminateProcess(run, 1);
  }
  return TRUE;
}

}  // namespace

void CatchStopSignals() {
  stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(NoteStop, TRUE);
}

bool StopRequested() { return stopRequested != 0; }

bool WriteReport(bool toError, std::string_view text) {
  const HANDLE stream = GetStdHandle(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  return WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

}  // namespace tally::platform
