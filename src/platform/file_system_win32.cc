#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/run_lock.h"
#include "platform/win32.h"
#include "util/temporary_name.h"

namespace tally::platform {

namespace win32 {

std::wstring WidePath(std::string_view path) {
  std::string native(path);
  for (char& c : native) {
    if (c == '/') c = '\\';
  }
  // The OEM code page is the one DOS programs, and so the board, name their files in.
  std::wstring wide(native.size(), L'\0');
  const int length =
      MultiByteToWideChar(CP_OEMCP, 0, native.data(), static_cast<int>(native.size()), wide.data(),
                          static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  return wide;
}

std::string NarrowName(std::wstring_view name) {
  std::string narrow(name.size() * 2, '\0');
  const int length =
      WideCharToMultiByte(CP_OEMCP, 0, name.data(), static_cast<int>(name.size()), narrow.data(),
                          static_cast<int>(narrow.size()), nullptr, nullptr);
  narrow.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  return narrow;
}

}  // namespace win32

namespace {

using win32::WidePath;

HANDLE Native(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }
FileHandle Handle(HANDLE native) { return reinterpret_cast<FileHandle>(native); }

int LastError() { return static_cast<int>(GetLastError()); }

std::wstring DirectoryPart(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\:");
  if (slash == std::wstring::npos) return L".";
  return path.substr(0, slash + 1);
}

std::wstring NamePart(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\:");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return path;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length + 1);
  }
}

std::wstring TemporaryPathFor(const std::wstring& target) {
  static unsigned counter = 0;
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  std::uint64_t token = static_cast<std::uint64_t>(GetCurrentProcessId()) << 40;
  token ^= static_cast<std::uint64_t>(now.QuadPart);
  token += ++counter;
  return target + WidePath(util::TemporaryNameFor("", token));
}

// Marks an open temporary to vanish when its handle closes, the process's end included, or
// keeps it.
bool DeleteOnClose(HANDLE file, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) !=
         0;
}

// True when another program has the file open: a board that shows the screen to a caller,
// a viewer, an editor, a virus scanner. An open that shares nothing fails then, whether that
// program shares deletion or not.
bool HeldOpenByAnother(const std::wstring& path) {
  const HANDLE probe =
      CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Replaces `target` by `attempt`, retried for `budgetMs` while the replacement is refused. A
// reader that shares deletion (another run reading the list, a virus scanner) still refuses it
// on Windows before 10 and under wine, for a moment; one that does not share it may hold it far
// longer: ERROR_SHARING_VIOLATION then. The pauses stay short, so that the gaps between many
// readers, each in for a moment, are found.
template <typename Attempt>
int RetryWhileHeld(const std::wstring& target, Attempt attempt, ULONGLONG budgetMs = 2000) {
  const ULONGLONG start = GetTickCount64();
  int error = 0;
  for (DWORD tries = 1;; ++tries) {
    if (attempt()) return 0;
    error = LastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return error;
    if (GetTickCount64() - start >= budgetMs) break;
    Sleep(std::min<DWORD>(10 * tries, 50));
  }
  return HeldOpenByAnother(target) ? ERROR_SHARING_VIOLATION : error;
}

// Renames the open file to `target` by its handle, so that no other process can come between.
bool RenameOpenFile(HANDLE file, const std::wstring& target, bool replace) {
  const std::wstring full = FullPath(target);
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + full.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(full.size() * sizeof(wchar_t));
  full.copy(info->FileName, full.size());
  const auto size = static_cast<DWORD>(buffer.size());
  if (replace) {
    // Windows 10 and wine replace a file that a reader holds open, sharing deletion, at once
    // with the POSIX semantics of the newer call, whose flags share the first field; and a
    // read-only one (the list, whose new file is read-only too), as a rename does on POSIX.
    constexpr DWORD kReplaceWithPosixSemantics = 0x1 | 0x2 | 0x40;
    constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
    std::memcpy(buffer.data(), &kReplaceWithPosixSemantics, sizeof kReplaceWithPosixSemantics);
    if (SetFileInformationByHandle(file, kRenameInfoEx, info, size)) return true;
    const DWORD error = GetLastError();
    // Older systems know no such call; every other failure is the rename's own.
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED &&
        error != ERROR_INVALID_FUNCTION) {
      return false;
    }
    std::memset(buffer.data(), 0, sizeof(DWORD));
  }
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  if (SetFileInformationByHandle(file, FileRenameInfo, info, size)) return true;
  // An older system replaces no read-only file: the target's attribute goes for the rename,
  // and comes back where it fails.
  const DWORD attributes = GetFileAttributesW(full.c_str());
  if (!replace || GetLastError() != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
      !(attributes & FILE_ATTRIBUTE_READONLY) ||
      !SetFileAttributesW(full.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
    return false;
  }
  if (SetFileInformationByHandle(file, FileRenameInfo, info, size)) return true;
  const DWORD error = GetLastError();
  SetFileAttributesW(full.c_str(), attributes);
  SetLastError(error);
  return false;
}

// Takes the runs' lock of the open file at once, or says it cannot.
bool LockByte(HANDLE file) {
  RunLock lock;
  LockOfOpenFile(Handle(file), lock);
  return TryLock(lock) == LockTry::kTaken;
}

int Opened(HANDLE file, FileHandle& handle) {
  if (file == INVALID_HANDLE_VALUE) return LastError();
  handle = Handle(file);
  return 0;
}

}  // namespace

int OpenForReading(std::string_view path, FileHandle& handle, std::uint64_t& size) {
  // Shared for deletion: another run may put a new list in place while this one reads.
  const HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  LARGE_INTEGER length{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &length)) {  // a device, a pipe
    CloseHandle(file);
    return ERROR_BAD_FILE_TYPE;
  }
  handle = Handle(file);
  size = static_cast<std::uint64_t>(length.QuadPart);
  return 0;
}

int OpenForAppending(std::string_view path, FileHandle& handle, bool writeOnly) {
  const HANDLE file =
      CreateFileW(WidePath(path).c_str(), writeOnly ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  BY_HANDLE_FILE_INFORMATION info{};
  int error = 0;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)) {
    error = ERROR_BAD_FILE_TYPE;
  } else if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
    error = ERROR_CANT_ACCESS_FILE;  // a link: what it leads to is not the log's to write
  } else if (info.nNumberOfLinks != 1) {
    error = ERROR_TOO_MANY_LINKS;  // a second name would gain the text too
  }
  if (error != 0) {
    CloseHandle(file);
    return error;
  }
  handle = Handle(file);
  return 0;
}

int CreateTemporary(std::string_view target, FileHandle& handle, std::string& temporary) {
  const std::wstring wideTarget = WidePath(target);
  const DWORD attributes = GetFileAttributesW(wideTarget.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return ERROR_ACCESS_DENIED;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring path = TemporaryPathFor(wideTarget);
    // Shared with no one: that is what tells a later run that this one is alive. WRITE_DAC, to
    // take over the security of the file it replaces.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC,
                                    0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) continue;
    if (file == INVALID_HANDLE_VALUE) return LastError();
    DeleteOnClose(file, true);  // a run that dies leaves nothing
    // Locked while this run lives: another machine's run, for which sharing counts for nothing
    // where the server does not carry it, then still leaves it alone. Where that run came in
    // between and took the file for a dead run's, another name is tried.
    if (!LockByte(file) || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
      CloseHandle(file);
      continue;
    }
    temporary = win32::NarrowName(path);
    handle = Handle(file);
    return 0;
  }
  return ERROR_FILE_EXISTS;
}

Error PutInPlace(FileHandle handle, std::string& temporary, std::string_view target, bool replace) {
  const HANDLE file = Native(handle);
  const std::wstring wideTarget = WidePath(target);
  DeleteOnClose(file, false);
  Error error;
  if (replace) {
    error = SystemError(
        RetryWhileHeld(wideTarget, [&] { return RenameOpenFile(file, wideTarget, true); }),
        "SetFileInformationByHandle", target);
  } else if (!RenameOpenFile(file, wideTarget, false)) {
    const int code = LastError();
    error = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS
                ? OwnError(ErrorKind::kAlreadyExists, "SetFileInformationByHandle", target)
                : SystemError(code, "SetFileInformationByHandle", target);
  }
  if (error) DeleteOnClose(file, true);
  temporary.clear();
  return error;
}

Error CreateWhole(std::string_view path, std::string_view bytes) {
  const std::wstring wide = WidePath(path);
  const HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const int error = LastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
               ? OwnError(ErrorKind::kAlreadyExists, "CreateFileW", path)
               : SystemError(error, "CreateFileW", path);
  }
  LockByte(file);  // no one else can have it yet
  const int error = WriteBytes(Handle(file), bytes.data(), bytes.size());
  CloseHandle(file);
  if (error != 0) DeleteFileW(wide.c_str());
  return SystemError(error, "WriteFile", path);
}

// Windows has no sticky directories nor unchangeable files; its read-only attribute and a
// file's security are what writing it meets.
int FactsOf(std::string_view path, PathFacts& facts) {
  facts = PathFacts{};
  const std::wstring wide = WidePath(path.empty() ? std::string_view(".") : path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0
                                                                          : static_cast<int>(error);
  }
  facts.ownedByProcess = true;
  facts.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? PathKind::kLink
               : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? PathKind::kDirectory
                                                           : PathKind::kRegularFile;
  if (facts.kind == PathKind::kLink) return 0;
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
    facts.writeError = ERROR_ACCESS_DENIED;
    return 0;
  }
  // The file's security may forbid writing it. Everything is shared, so that no reader is
  // disturbed; one that shares nothing is the commit's to wait for.
  const HANDLE probe = CreateFileW(wide.c_str(), FILE_WRITE_DATA,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_ACCESS_DENIED) facts.writeError = ERROR_ACCESS_DENIED;
    return 0;
  }
  CloseHandle(probe);
  return 0;
}

int NotPermittedError() { return ERROR_ACCESS_DENIED; }

namespace {

// Wine's own ntdll names its version; Windows' has no such export.
bool RunsUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

void TakeOverAttributes(FileHandle handle, std::string_view target) {
  const std::wstring wide = WidePath(target);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return;
  }
  const HANDLE file = Native(handle);
  FILE_BASIC_INFO basic{};
  if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
    // Read-only too: only a file that may be replaced read-only gets here (the list), and it
    // stays so, as its mode does on POSIX.
    constexpr DWORD kKept = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_READONLY;
    basic.FileAttributes = (attributes & kKept) != 0 ? attributes & kKept : FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
  }
  // Who may read and write it: the old file's access list. Its owner needs a privilege that a
  // board's account does not have. Under wine the list is made up from the Unix mode and made
  // back into one, and a file of another account comes out with mode 0000: there the new file
  // keeps the mode wine gives new files.
  if (RunsUnderWine()) return;
  DWORD needed = 0;
  GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  if (needed == 0) return;
  std::vector<char> descriptor(needed);
  if (GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed,
                       &needed)) {
    SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, descriptor.data());
  }
}

int CheckDirectory(std::string_view path, bool& takesNewFiles) {
  const std::wstring wide = path.empty() ? std::wstring(L".") : WidePath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
  // Windows keeps the read-only attribute of a directory for other uses; its security tells,
  // which a probe could only learn by making a file.
  takesNewFiles = true;
  return 0;
}

bool IsNoNewFileAllowed(int error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_CANNOT_MAKE;
}

int OpenForRewriting(std::string_view path, FileHandle& handle) {
  const HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    CloseHandle(file);
    return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? ERROR_CANT_RESOLVE_FILENAME
                                                                  : ERROR_BAD_FILE_TYPE;
  }
  handle = Handle(file);
  return 0;
}

int RewriteWhole(FileHandle handle, const char* bytes, std::size_t size) {
  const HANDLE file = Native(handle);
  if (!SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return LastError();
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr)) return LastError();
    if (written == 0) return ERROR_DISK_FULL;
    bytes += written;
    size -= written;
  }
  return SetEndOfFile(file) ? 0 : LastError();
}

// What the handle holds, by the path the system gives it; empty where it gives none.
static std::wstring FinalPath(HANDLE file) {
  std::wstring path(32768, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  path.resize(length < path.size() ? length : 0);
  return path;
}

// Whether the open file is the entry of that name in the directory, not one that a link at the
// name leads to: wine opens through a Unix link as if there were none, and shows no link.
static bool IsEntryOf(HANDLE file, const std::wstring& directory, const wchar_t* name) {
  const HANDLE folder =
      CreateFileW(directory.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  std::wstring expected = FinalPath(folder);
  CloseHandle(folder);
  if (expected.empty()) return false;
  if (expected.back() != L'\\') expected += L'\\';
  expected += name;
  const std::wstring actual = FinalPath(file);
  return !actual.empty() &&
         CompareStringOrdinal(actual.c_str(), -1, expected.c_str(), -1, TRUE) == CSTR_EQUAL;
}

static void RemoveStaleTemporariesOf(std::string_view target) {
  const std::wstring wideTarget = WidePath(target);
  const std::wstring directory = DirectoryPart(wideTarget);
  const std::wstring name = NamePart(wideTarget);
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((wideTarget + L".*.TMP").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // A live run's temporary is shared with no one and locked: on this machine it cannot be
    // opened, from another one it cannot be locked. One that can be both is a dead run's.
    const bool ours =
        util::IsTemporaryNameFor(win32::NarrowName(found.cFileName), win32::NarrowName(name), true);
    // A link is never a run's: left alone, and its target never opened for deletion.
    if (!ours || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    const std::wstring path =
        directory == L"." ? std::wstring(found.cFileName) : directory + found.cFileName;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    if (IsEntryOf(file, directory, found.cFileName) && LockByte(file)) {
      DeleteOnClose(file, true);
    }
    CloseHandle(file);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

void RemoveStaleTemporaries(const std::vector<std::string>& targets) {
  for (const std::string& target : targets) RemoveStaleTemporariesOf(target);
}

int CreateExclusive(std::string_view path, FileHandle& handle) {
  // Shared for deletion, so that it can be renamed over its target while still open; WRITE_DAC
  // to take over the security of the file it replaces.
  return Opened(CreateFileW(WidePath(path).c_str(), GENERIC_WRITE | WRITE_DAC,
                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr),
                handle);
}

int MakeReadableByAll(FileHandle) { return 0; }

int RemoveIfPresent(std::string_view path) {
  const std::wstring wide = WidePath(path);
  if (DeleteFileW(wide.c_str())) return 0;
  int error = LastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0;
  // A read-only leftover is no reason to stop: it is the program's own name.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (DeleteFileW(wide.c_str())) return 0;
    error = LastError();
  }
  return error;
}

int ReadBytes(FileHandle handle, char* buffer, std::size_t size, std::size_t& got) {
  DWORD read = 0;
  if (!ReadFile(Native(handle), buffer, static_cast<DWORD>(size), &read, nullptr)) {
    return LastError();
  }
  got = read;
  return 0;
}

int ReadBytesAt(FileHandle handle, std::uint64_t offset, char* buffer, std::size_t size,
                std::size_t& got) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  got = 0;
  if (!ReadFile(Native(handle), buffer, static_cast<DWORD>(size), &read, &at)) {
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : LastError();
  }
  got = read;
  return 0;
}

int WriteBytes(FileHandle handle, const char* bytes, std::size_t size) {
  const HANDLE file = Native(handle);
  // Every file the program writes is new or appended to: its end is where the text goes.
  if (GetFileType(file) == FILE_TYPE_DISK) {
    if (!SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_END)) return LastError();
  }
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr)) return LastError();
    if (written == 0) return ERROR_DISK_FULL;  // a write that makes no progress
    bytes += written;
    size -= written;
  }
  return 0;
}

FileHandle StandardOutput() { return Handle(GetStdHandle(STD_OUTPUT_HANDLE)); }
FileHandle StandardError() { return Handle(GetStdHandle(STD_ERROR_HANDLE)); }

int FileSize(FileHandle handle, std::uint64_t& size) {
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(Native(handle), &length)) return LastError();
  size = static_cast<std::uint64_t>(length.QuadPart);
  return 0;
}

// A Windows share's client asks its server for the size of a file that is open.
int FreshFileSize(FileHandle handle, std::uint64_t& size) { return FileSize(handle, size); }

int TruncateFile(FileHandle handle, std::uint64_t size) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFilePointerEx(Native(handle), at, nullptr, FILE_BEGIN)) return LastError();
  return SetEndOfFile(Native(handle)) ? 0 : LastError();
}

int SyncFile(FileHandle handle) { return FlushFileBuffers(Native(handle)) ? 0 : LastError(); }

int CloseFileHandle(FileHandle handle) { return CloseHandle(Native(handle)) ? 0 : LastError(); }

int RenameFile(std::string_view from, std::string_view to) {
  const std::wstring source = WidePath(from);
  const std::wstring target = WidePath(to);
  // Write-through only matters where the move is a copy (another volume); a rename within the
  // directory is atomic, and no more durable than SyncDirectory says.
  // By a handle of its own, so that the rename can replace a list that a reader holds.
  const HANDLE file =
      CreateFileW(source.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  // The list: other runs read it for moments all the time, and on many a busy machine one of
  // them is always reading; it is worth more time than a screen, though less than the others'
  // patience with a list that does not change (ten seconds).
  const int error = RetryWhileHeld(
      target, [&] { return RenameOpenFile(file, target, true); }, 8000);
  CloseHandle(file);
  return error;
}

// Windows has no call that makes a rename durable for a program without a volume's rights:
// the new list's bytes are on the disk before the rename (SyncFile), and NTFS journals the
// rename, so after a crash the list is the old one or the new one, whole, though a crash just
// after a run may bring back the old one.
int SyncDirectory(FileHandle, std::string_view, FileHandle) { return 0; }

FileIdentity IdentityOf(std::string_view path) {
  // No access asked for: no reader or writer is disturbed.
  const HANDLE file =
      CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  FileIdentity identity;
  if (GetFileInformationByHandle(file, &info)) {
    const auto high = [](DWORD upper, DWORD lower) {
      return (static_cast<std::uint64_t>(upper) << 32) | lower;
    };
    identity = {info.dwVolumeSerialNumber, high(info.nFileIndexHigh, info.nFileIndexLow),
                high(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime),
                high(info.nFileSizeHigh, info.nFileSizeLow)};
  }
  CloseHandle(file);
  return identity;
}

Drive DriveOf(std::string_view path) {
  Drive drive;
  const std::wstring full = FullPath(WidePath(path.empty() ? std::string_view(".") : path));
  std::wstring root(full.size() + 2, L'\0');
  if (!GetVolumePathNameW(full.c_str(), root.data(), static_cast<DWORD>(root.size()))) {
    return drive;
  }
  root.resize(wcslen(root.c_str()));
  drive.mountPoint = win32::NarrowName(root);
  wchar_t name[MAX_PATH + 1] = {};
  if (GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, name,
                            MAX_PATH + 1)) {
    drive.name = win32::NarrowName(name);
  }
  if (GetDriveTypeW(root.c_str()) == DRIVE_REMOTE || root.starts_with(L"\\\\")) {
    drive.kind = DriveKind::kSmb;
  }
  return drive;
}

int ListDirectory(std::string_view path, std::vector<std::string>& names) {
  names.clear();
  std::wstring pattern = WidePath(path);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((pattern + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return LastError();
  do {
    const std::string name = win32::NarrowName(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return 0;
}

// Windows compares names without regard to letter case already.
std::string FindIgnoringCase(std::string_view) { return {}; }

std::string ShownPath(std::string_view path) {
  std::string shown;
  for (char c : path) {
    if (c == '/') c = '\\';
    // Two at the start name a server's share.
    if (c != '\\' || shown.size() < 2 || !shown.ends_with('\\')) shown += c;
  }
  return shown;
}

std::string DescribeOsError(int error) {
  // The system's own words, in the code page 437 that the console shows the program's text in.
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string description;
  if (length > 0) {
    description.resize(static_cast<std::size_t>(length) * 2);
    const int bytes =
        WideCharToMultiByte(437, 0, text, static_cast<int>(length), description.data(),
                            static_cast<int>(description.size()), "?", nullptr);
    description.resize(static_cast<std::size_t>(bytes > 0 ? bytes : 0));
  }
  if (description.empty()) description = "error " + std::to_string(error);
  LocalFree(text);
  while (!description.empty() && (description.back() == '\r' || description.back() == '\n' ||
                                  description.back() == '.' || description.back() == ' ')) {
    description.pop_back();
  }
  if (error == ERROR_SHARING_VIOLATION) description += "; another program holds the file open";
  return description;
}

bool IsNoSuchFile(int error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool IsDiskFull(int error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ||
         error == ERROR_FILE_TOO_LARGE;
}

bool IsInUseByAnother(int error) { return error == ERROR_SHARING_VIOLATION; }

bool IsNotARegularFile(int error) {
  return error == ERROR_BAD_FILE_TYPE || error == ERROR_DIRECTORY;
}

bool IsLinkInTheWay(int error) { return error == ERROR_CANT_RESOLVE_FILENAME; }

bool ReadOnlyIsAnAttribute() { return true; }

bool IsSecondName(int error) { return error == ERROR_TOO_MANY_LINKS; }

bool IsDirectoryInTheWay(int) { return false; }  // CreateTemporary refuses one already

}  // namespace tally::platform
