// tally-watch.exe: the bridge for a board inside a DOS emulator on Windows, as contrib/tally-watch
// is on Linux, with the same behaviour and the same messages. The board's after-call batch
// leaves the trigger file TALLY.RUN in TALLY's directory; this runs "tally TALLY.CFG" there
// once for each time it appears, removing it first so that a trigger left during a run makes a
// run of its own, and reports each run on one line. Wait files TALLY.W<node> that were there
// when a run began go when it has ended, for a batch that waits for its run.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace {

constexpr const char* kUsage =
    "Usage: tally-watch [--once] [--web WEBDIR] DIRECTORY [PROGRAM]\n"
    "\n"
    "For a board inside a DOS emulator: runs PROGRAM (default: tally) as \"tally TALLY.CFG\" in\n"
    "DIRECTORY, TALLY's own directory, each time the board's after-call batch leaves the trigger\n"
    "file TALLY.RUN there, and reports each run on one line: the time, the directory, and "
    "\"done\" or\n"
    "\"failed\" with the reason (the entry the run added to TALLY.ERR, or its run-time error).\n"
    "\n"
    "  --once  run for a trigger that is there now, then exit: 0 when every run completed, 1 "
    "when\n"
    "          one failed\n"
    "  --web WEBDIR\n"
    "          after each run, also write lastcallers.html (the colour screen as a web page)\n"
    "          and lastcallers.json (the list as data) into WEBDIR, each replaced whole\n"
    "  --help  show this text and exit\n"
    "\n"
    "A batch that must wait for its run creates TALLY.W<node> (TALLY.W1 on node 1) before the\n"
    "trigger and waits while that file exists; the watcher removes it when the run has ended.\n";

std::string Narrow(const std::wstring& wide) {
  std::string text(wide.size() * 3, '\0');
  const int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                         text.data(), static_cast<int>(text.size()), nullptr,
                                         nullptr);
  text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  return text;
}

std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH * 4, full, nullptr);
  return length > 0 && length < MAX_PATH * 4 ? std::wstring(full, length) : path;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names in the directory that match the pattern (Windows matches without regard to case).
std::vector<std::wstring> Matching(const std::wstring& directory, const wchar_t* pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((directory + L"\\" + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::uint64_t SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::string ReadAll(const std::wstring& path) {
  std::string bytes;
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  for (DWORD got = 0; ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0;) {
    bytes.append(buffer, got);
  }
  CloseHandle(file);
  return bytes;
}

// The last line of a text, without its line end.
std::string LastLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::size_t start = text.find_last_of("\r\n");
  return start == std::string::npos ? text : text.substr(start + 1);
}

// A file that a run wrote may stay held for a moment after the run has ended (by the console
// host that served it): its move or removal is tried again for about a second.
template <typename Step>
bool Retrying(Step step) {
  for (int tries = 0; tries < 50; ++tries) {
    if (step()) return true;
    if (GetLastError() != ERROR_SHARING_VIOLATION && GetLastError() != ERROR_ACCESS_DENIED) {
      return false;
    }
    Sleep(20);
  }
  return false;
}

struct Watcher {
  std::wstring directory;
  std::wstring program = L"tally";
  std::wstring web;
  bool failed = false;
};

void Report(const Watcher& watcher, const std::string& outcome) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  std::printf("tally-watch: %04u-%02u-%02u %02u:%02u:%02u %s: %s\n", now.wYear, now.wMonth,
              now.wDay, now.wHour, now.wMinute, now.wSecond, Narrow(watcher.directory).c_str(),
              outcome.c_str());
  std::fflush(stdout);
}

// Runs the program with the argument in the board's directory, its output into `output`; the
// exit code, or -1 when it cannot be started.
long Run(const Watcher& watcher, const std::wstring& argument, const std::wstring& output) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE out = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return -1;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = out;
  startup.hStdError = out;  // the console text goes to the same file
  std::wstring command = L"\"" + watcher.program + L"\" " + argument;
  PROCESS_INFORMATION process{};
  // No console of its own: without one, a run's fatal error is the one line on standard error.
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, watcher.directory.c_str(),
                                      &startup, &process);
  CloseHandle(out);
  if (!started) return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return static_cast<long>(code);
}

// A file for a run's output, in the system's temporary directory.
std::wstring OutputFile() {
  wchar_t temporary[MAX_PATH];
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  GetTempFileNameW(folder, L"TWR", 0, temporary);
  return temporary;
}

// With --web: tally puts the page and the data in place itself, so that the web directory's
// owner cannot turn the writing onto another file.
void Publish(Watcher& watcher) {
  if (watcher.web.empty()) return;
  // A backslash before the closing quote would escape it: "C:\" is given as "C:\.".
  const std::wstring web = watcher.web.back() == L'\\' ? watcher.web + L"." : watcher.web;
  const std::wstring temporary = OutputFile();
  const long status = Run(watcher, L"--publish \"" + web + L"\"", temporary);
  const std::string output = ReadAll(temporary);
  Retrying([&] { return DeleteFileW(temporary.c_str()) != 0; });
  if (status == 0) return;
  Report(watcher, "could not publish in " + Narrow(watcher.web) + " (exit code " +
                      std::to_string(status) + "): " + LastLine(output));
  watcher.failed = true;
}

// One run for the trigger: its outcome reported, the wait files of the batches it serves gone.
void RunOne(Watcher& watcher, const std::wstring& trigger) {
  const std::vector<std::wstring> waits = Matching(watcher.directory, L"TALLY.W*");
  DeleteFileW((watcher.directory + L"\\" + trigger).c_str());
  const std::wstring log = watcher.directory + L"\\TALLY.ERR";
  const std::uint64_t before = SizeOf(log);
  const std::wstring temporary = OutputFile();
  const long status = Run(watcher, L"TALLY.CFG", temporary);
  const std::string output = ReadAll(temporary);
  Retrying([&] { return DeleteFileW(temporary.c_str()) != 0; });
  for (const std::wstring& wait : waits) {
    if (wait.size() > 7 && wait[7] >= L'0' && wait[7] <= L'9') {
      DeleteFileW((watcher.directory + L"\\" + wait).c_str());
    }
  }
  if (SizeOf(log) > before) {
    std::string line = LastLine(ReadAll(log));
    const std::string prefix = "Specific Error ====> ";
    if (line.rfind(prefix, 0) == 0) line = line.substr(prefix.size());
    Report(watcher, "failed: " + line);
    watcher.failed = true;
  } else if (status != 0) {
    Report(watcher, "failed (exit code " + std::to_string(status) + "): " + LastLine(output));
    watcher.failed = true;
  } else if (!output.empty()) {
    std::string said = output;
    for (char& c : said) c = c == '\r' || c == '\n' ? ' ' : c;
    while (!said.empty() && said.back() == ' ') said.pop_back();
    Report(watcher, "done: " + said);
  } else {
    Report(watcher, "done");
  }
  Publish(watcher);
}

// Until no trigger is left: one may have come during the run.
void RunPending(Watcher& watcher) {
  for (std::vector<std::wstring> triggers; !(triggers = Matching(watcher.directory,
                                                                  L"TALLY.RUN")).empty();) {
    RunOne(watcher, triggers.front());
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Watcher watcher;
  bool once = false;
  int at = 1;
  for (; at < argc && argv[at][0] == L'-'; ++at) {
    const std::wstring option = argv[at];
    if (option == L"--help" || option == L"-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (option == L"--once") {
      once = true;
    } else if (option == L"--web" && at + 1 < argc) {
      watcher.web = FullPath(argv[++at]);
      if (!(GetFileAttributesW(watcher.web.c_str()) & FILE_ATTRIBUTE_DIRECTORY) ||
          !Exists(watcher.web)) {
        std::fprintf(stderr, "tally-watch: %s, for --web, is not a directory\n",
                     Narrow(argv[at]).c_str());
        return 2;
      }
    } else if (option == L"--web") {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      std::fprintf(stderr, "tally-watch: unknown option %s; see tally-watch --help\n",
                   Narrow(option).c_str());
      return 2;
    }
  }
  if (argc - at < 1 || argc - at > 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  watcher.directory = FullPath(argv[at]);
  while (watcher.directory.size() > 3 && watcher.directory.back() == L'\\') {
    watcher.directory.pop_back();
  }
  if (at + 1 < argc) watcher.program = argv[at + 1];
  const DWORD attributes = GetFileAttributesW(watcher.directory.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    std::fprintf(stderr, "tally-watch: %s is not a directory\n", Narrow(argv[at]).c_str());
    return 2;
  }
  if (!Exists(watcher.directory + L"\\TALLY.CFG")) {
    std::fprintf(stderr, "tally-watch: %s holds no TALLY.CFG, so it is not TALLY's directory\n",
                 Narrow(argv[at]).c_str());
    return 2;
  }
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  if (once) {
    RunPending(watcher);
    return watcher.failed ? 1 : 0;
  }
  // Only once the watch is in place can no trigger slip by: then look for one left before.
  const HANDLE change = FindFirstChangeNotificationW(
      watcher.directory.c_str(), FALSE,
      FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE);
  if (change == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "tally-watch: %s cannot be watched\n", Narrow(watcher.directory).c_str());
    return 1;
  }
  std::printf("tally-watch: watching %s for TALLY.RUN\n", Narrow(watcher.directory).c_str());
  std::fflush(stdout);
  Publish(watcher);  // the page is there before the first call
  for (;;) {
    RunPending(watcher);
    if (WaitForSingleObject(change, INFINITE) != WAIT_OBJECT_0 ||
        !FindNextChangeNotification(change)) {
      break;
    }
  }
  FindCloseChangeNotification(change);
  std::fprintf(stderr, "tally-watch: the watch on %s has ended\n",
               Narrow(watcher.directory).c_str());
  return 1;
}
