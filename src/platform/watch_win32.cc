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

// After a stop request, how long a run may go on before it is made to stop.
constexpr DWORD kStopGraceMs = 30 * 1000;

// Set by the console's control handler, which runs on a thread of its own: when (GetTickCount)
// and whether a stop was asked for, the moment first. The runs themselves are RunProgram's
// alone.
volatile LONG stopAskedAt = 0;
volatile LONG stopRequested = 0;
HANDLE stopEvent = nullptr;
HANDLE mainThread = nullptr;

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

namespace {

// Goes by attributes alone: neither the ending of the name nor the right to execute is looked at.
// A link to a file counts, unlike in IsRegularFile.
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

bool OpenBoard(const std::string& path, BoardDirectory& board, std::string& reason) {
  if (!IsDirectory(path)) {
    reason = path + " is not a directory";
    return false;
  }
  board.path = ResolvedPath(path);
  if (board.path.empty()) {
    reason = path + " cannot be reached";
    return false;
  }
  return true;
}

std::string BoardChanged(const BoardDirectory& board) {
  return IsDirectory(board.path) ? "" : board.path + " was removed";
}

bool HoldWatcherLock(const BoardDirectory& board, bool& held) {
  // TALLY.CFG, as for the runs' own lock, so that the lock holds for every name of the
  // directory and through a file server; another byte than theirs.
  held = false;
  const HANDLE file = CreateFileW(Joined(board.path, "TALLY.CFG").c_str(), GENERIC_READ,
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

DirectoryEntry LookAt(const BoardDirectory& board, const std::string& name) {
  // The name itself, not what a link or a junction leads to; no access asked, so that a file
  // the batch holds open can still be looked at.
  const std::wstring path = Joined(board.path, name);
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

bool OpenListing(const BoardDirectory& board, NameListing& listing) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(Joined(board.path, "*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return false;
  listing.handle = reinterpret_cast<std::intptr_t>(search);
  listing.first = NarrowName(found.cFileName);  // never empty: a name has a letter at least
  return true;
}

bool NextName(NameListing& listing, std::string& name) {
  for (;;) {
    if (!listing.first.empty()) {
      name = std::move(listing.first);
      listing.first.clear();
    } else {
      WIN32_FIND_DATAW found{};
      if (!FindNextFileW(reinterpret_cast<HANDLE>(listing.handle), &found)) return false;
      name = NarrowName(found.cFileName);
    }
    if (name != "." && name != "..") return true;
  }
}

void CloseListing(NameListing& listing) {
  if (listing.handle != -1) FindClose(reinterpret_cast<HANDLE>(listing.handle));
  listing.handle = -1;
}

int StartWatching(const BoardDirectory& board, DirectoryWatch& watch) {
  const HANDLE change =
      FindFirstChangeNotificationW(WidePath(board.path).c_str(), FALSE,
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
  // Without a notification (none could be had) this only waits: the caller looks for itself.
  const HANDLE change = reinterpret_cast<HANDLE>(watch.handle);
  if (watch.handle == -1) {
    if (stopEvent != nullptr) WaitForSingleObject(stopEvent, static_cast<DWORD>(timeoutMs));
    return changes;
  }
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

Error RenameInDirectory(const BoardDirectory& board, const std::string& from,
                        const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING: what stands at `to` makes it fail.
  if (MoveFileExW(Joined(board.path, from).c_str(), Joined(board.path, to).c_str(), 0) != 0) {
    return {};
  }
  const int error = LastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS
             ? OwnError(ErrorKind::kAlreadyExists, "MoveFileExW", to)
             : SystemError(error, "MoveFileExW", from);
}

int RemoveFileInDirectory(const BoardDirectory& board, const std::string& name) {
  const std::wstring path = Joined(board.path, name);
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

bool TakeAccount(const BoardDirectory&, const std::string& named, WatchAccount& account,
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

// A job of the run's own, which ends its processes when it is closed: at the end of the run,
// or when the watcher ends, however it ends. Each run has a new one, so that no ending of one
// run's processes can reach the next run's.
HANDLE NewRunJob() {
  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job != nullptr &&
      !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

}  // namespace

namespace {

void Keep(std::string& output, const char* bytes, DWORD got) {
  output.append(bytes, got);
  if (output.size() > 2 * kRunOutputKept) output.erase(0, output.size() - kRunOutputKept);
}

// A run's output, read on a thread of its own: a process the run started may hold the pipe
// after the run has ended, and the watcher never waits on it.
struct OutputReader {
  HANDLE pipe = nullptr;
  CRITICAL_SECTION lock;
  std::string output;
};

DWORD WINAPI ReadOutput(void* parameter) {
  auto* reader = static_cast<OutputReader*>(parameter);
  char bytes[4096];
  DWORD got = 0;
  while (ReadFile(reader->pipe, bytes, sizeof bytes, &got, nullptr) && got > 0) {
    EnterCriticalSection(&reader->lock);
    Keep(reader->output, bytes, got);
    LeaveCriticalSection(&reader->lock);
  }
  return 0;
}

// Waits for the run's own process to end; once a stop has waited the grace out, every process
// of the run is made to end (its own alone, where it could not be put in a job).
void AwaitProcess(HANDLE process, HANDLE job) {
  bool ended = false;
  for (;;) {
    const bool asked = stopRequested != 0;
    DWORD timeout = INFINITE;
    if (asked) {
      const DWORD waited = GetTickCount() - static_cast<DWORD>(stopAskedAt);
      if (waited >= kStopGraceMs && !ended) {
        if (job == nullptr || !TerminateJobObject(job, 1)) TerminateProcess(process, 1);
        ended = true;
      }
      timeout = ended ? 1000 : kStopGraceMs - waited;
    }
    const HANDLE both[2] = {process, stopEvent};
    const DWORD count = !asked && stopEvent != nullptr ? 2 : 1;  // the event until noticed
    if (WaitForMultipleObjects(count, both, FALSE, timeout) == WAIT_OBJECT_0) return;
  }
}

// After the run's own process: the processes it left (all in its job) are ended, and the
// thread that reads the pipe then comes to its end, or is given up on.
void EndRun(HANDLE thread, OutputReader* reader, std::string& output, HANDLE job) {
  if (job != nullptr) {
    TerminateJobObject(job, 1);
    CloseHandle(job);
  }
  bool done = thread == nullptr || WaitForSingleObject(thread, 5000) == WAIT_OBJECT_0;
  if (!done) {
    CancelSynchronousIo(thread);
    done = WaitForSingleObject(thread, 1000) == WAIT_OBJECT_0;
  }
  EnterCriticalSection(&reader->lock);
  output = reader->output;
  LeaveCriticalSection(&reader->lock);
  if (thread != nullptr) CloseHandle(thread);
  if (!done) return;  // the thread may still use what it reads into: left to it
  CloseHandle(reader->pipe);
  DeleteCriticalSection(&reader->lock);
  delete reader;
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const BoardDirectory& board, const std::string&) {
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
                     nullptr, WidePath(board.path).c_str(), &startup.StartupInfo, &process);
  const int startError = started ? 0 : LastError();
  if (limited) DeleteProcThreadAttributeList(startup.lpAttributeList);
  CloseHandle(writing);
  if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
  if (!started) {
    CloseHandle(reading);
    run.startError = startError;
    return run;
  }
  // An older Windows puts no job in another: where the watcher is in one, the run is not.
  HANDLE job = NewRunJob();
  if (job != nullptr && !AssignProcessToJobObject(job, process.hProcess)) {
    CloseHandle(job);
    job = nullptr;
  }
  auto* reader = new OutputReader{reading, {}, {}};
  InitializeCriticalSection(&reader->lock);
  const HANDLE thread = CreateThread(nullptr, 0, ReadOutput, reader, 0, nullptr);
  ResumeThread(process.hThread);
  if (thread == nullptr) ReadOutput(reader);  // no thread to be had: read here, as before
  AwaitProcess(process.hProcess, job);
  EndRun(thread, reader, run.output, job);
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

BOOL WINAPI NoteStop(DWORD event) {
  // The first request's moment, before the request itself is seen.
  if (stopRequested == 0) InterlockedExchange(&stopAskedAt, static_cast<LONG>(GetTickCount()));
  InterlockedExchange(&stopRequested, 1);
  if (stopEvent != nullptr) SetEvent(stopEvent);
  // A closed console, a log-off or a shut-down ends the process once this returns: the run in
  // progress gets its time by this thread's waiting for the watcher to finish on its own.
  if ((event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) &&
      mainThread != nullptr) {
    WaitForSingleObject(mainThread, kStopGraceMs + 5000);
  }
  return TRUE;
}

}  // namespace

void CatchStopSignals() {
  stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread,
                  SYNCHRONIZE, FALSE, 0);
  SetConsoleCtrlHandler(NoteStop, TRUE);
}

bool StopRequested() { return stopRequested != 0; }

namespace {

// What a report stream may hold back while its writer waits on a reader; more is dropped.
constexpr std::size_t kReportBacklog = 64 * 1024;

// A report stream, written by a thread of its own: a pipe that nobody reads holds up that
// thread alone.
struct ReportStream {
  bool started = false;
  HANDLE stream = nullptr;
  HANDLE wake = nullptr;  // lines are waiting
  HANDLE idle = nullptr;  // nothing is waiting or being written
  CRITICAL_SECTION lock;
  std::string waiting;
  bool broken = false;  // a write failed: nothing more is taken
};
ReportStream reportStreams[2];  // standard output, standard error

bool WriteAll(HANDLE stream, const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    DWORD written = 0;
    if (!WriteFile(stream, text.data() + at, static_cast<DWORD>(text.size() - at), &written,
                   nullptr) ||
        written == 0) {
      return false;
    }
    at += written;
  }
  return true;
}

DWORD WINAPI WriteReportLines(void* parameter) {
  ReportStream& report = *static_cast<ReportStream*>(parameter);
  for (;;) {
    WaitForSingleObject(report.wake, INFINITE);
    for (;;) {
      EnterCriticalSection(&report.lock);
      const std::string lines = std::move(report.waiting);
      report.waiting.clear();
      if (lines.empty()) SetEvent(report.idle);
      LeaveCriticalSection(&report.lock);
      if (lines.empty()) break;
      if (!WriteAll(report.stream, lines)) {
        EnterCriticalSection(&report.lock);
        report.broken = true;
        LeaveCriticalSection(&report.lock);
      }
    }
  }
}

bool Started(ReportStream& report, bool toError) {
  if (report.started) return report.stream != nullptr;
  report.started = true;
  const HANDLE stream = GetStdHandle(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return false;
  InitializeCriticalSection(&report.lock);
  report.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  report.idle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  if (report.wake == nullptr || report.idle == nullptr ||
      CreateThread(nullptr, 0, WriteReportLines, &report, 0, nullptr) == nullptr) {
    return false;
  }
  report.stream = stream;
  return true;
}

}  // namespace

bool WriteReport(bool toError, std::string_view text) {
  ReportStream& report = reportStreams[toError ? 1 : 0];
  if (!Started(report, toError)) {
    // No thread to be had: written here, as far as the stream takes it.
    const HANDLE stream = GetStdHandle(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    return stream != nullptr && stream != INVALID_HANDLE_VALUE &&
           WriteAll(stream, std::string(text));
  }
  EnterCriticalSection(&report.lock);
  const bool taken = !report.broken && report.waiting.size() + text.size() <= kReportBacklog;
  if (taken) {
    report.waiting.append(text);
    ResetEvent(report.idle);
    SetEvent(report.wake);
  }
  LeaveCriticalSection(&report.lock);
  return taken;
}

void FinishReports() {
  for (ReportStream& report : reportStreams) {
    if (report.stream != nullptr) WaitForSingleObject(report.idle, 2000);
  }
}

}  // namespace tally::platform
