#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_system.h"

namespace tally::platform {

namespace {

std::string NativePath(std::string_view path) {
  std::string native(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

std::string DirectoryPart(const std::string& native) {
  const std::size_t slash = native.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return native.substr(0, slash);
}

int OpenNotDirectory(std::string_view path, int flags, FileHandle& handle) {
  const std::string native = NativePath(path);
  int fd = -1;
  do {
    fd = open(native.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    return error;
  }
  if (S_ISDIR(info.st_mode)) {
    close(fd);
    return EISDIR;
  }
  handle = fd;
  return 0;
}

int Fd(FileHandle handle) { return static_cast<int>(handle); }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace

int OpenForReading(std::string_view path, FileHandle& handle) {
  return OpenNotDirectory(path, O_RDONLY, handle);
}

int CreateForWriting(std::string_view path, FileHandle& handle) {
  return OpenNotDirectory(path, O_WRONLY | O_CREAT | O_TRUNC, handle);
}

int OpenForAppending(std::string_view path, FileHandle& handle) {
  return OpenNotDirectory(path, O_RDWR | O_APPEND, handle);
}

int ReadBytes(FileHandle handle, char* buffer, std::size_t size, std::size_t& got) {
  ssize_t n = 0;
  do {
    n = read(Fd(handle), buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  got = static_cast<std::size_t>(n);
  return 0;
}

int ReadBytesAt(FileHandle handle, std::uint64_t offset, char* buffer, std::size_t size,
                std::size_t& got) {
  ssize_t n = 0;
  do {
    n = pread(Fd(handle), buffer, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  got = static_cast<std::size_t>(n);
  return 0;
}

int WriteBytes(FileHandle handle, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(Fd(handle), bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;  // a write that makes no progress is a full disk
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

FileHandle StandardOutput() { return STDOUT_FILENO; }

int FileSize(FileHandle handle, std::uint64_t& size) {
  struct stat info {};
  if (fstat(Fd(handle), &info) != 0) return errno;
  size = static_cast<std::uint64_t>(info.st_size);
  return 0;
}

int TruncateFile(FileHandle handle, std::uint64_t size) {
  return ftruncate(Fd(handle), static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int SyncFile(FileHandle handle) { return fsync(Fd(handle)) == 0 ? 0 : errno; }

int CloseFileHandle(FileHandle handle) {
  // After a failed close the descriptor is gone on Linux; retrying could close another.
  return close(Fd(handle)) == 0 ? 0 : errno;
}

int RemoveFile(std::string_view path) { return unlink(NativePath(path).c_str()) == 0 ? 0 : errno; }

int RenameFile(std::string_view from, std::string_view to) {
  return rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0 ? 0 : errno;
}

int SyncDirectoryOf(std::string_view path) {
  const int fd = open(DirectoryPart(NativePath(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int result = fsync(fd) == 0 ? 0 : errno;
  if (close(fd) != 0 && result == 0) return errno;
  return result;
}

int LockDirectoryOf(std::string_view path, FileHandle& lock) {
  const int fd = open(DirectoryPart(NativePath(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // Another run holds the lock for milliseconds; one that holds it far longer is stuck, and
  // waiting for it for ever would hang the board.
  constexpr int kTries = 3000;
  constexpr timespec kPause{0, 10 * 1000 * 1000};
  int error = 0;
  for (int tries = 0; tries < kTries; ++tries) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lock = fd;
      return 0;
    }
    error = errno;
    if (error != EWOULDBLOCK && error != EINTR) break;
    nanosleep(&kPause, nullptr);
  }
  close(fd);
  return error;
}

void UnlockDirectory(FileHandle lock) {
  // Unlocked before the close, so that a failed close cannot keep the lock.
  flock(Fd(lock), LOCK_UN);
  close(Fd(lock));
}

int RefuseDirectory(std::string_view path) {
  struct stat info {};
  return stat(NativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? EISDIR : 0;
}

std::string FindIgnoringCase(std::string_view path) {
  const std::string native = NativePath(path);
  struct stat info {};
  if (lstat(native.c_str(), &info) == 0) return std::string(path);
  const std::size_t slash = native.rfind('/');
  const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
  DIR* directory = opendir(DirectoryPart(native).c_str());
  if (directory == nullptr) return std::string(path);
  std::string found(path);
  while (const dirent* entry = readdir(directory)) {
    if (SameIgnoringCase(entry->d_name, name)) {
      found = slash == std::string::npos ? std::string(entry->d_name)
                                         : native.substr(0, slash + 1) + entry->d_name;
      break;
    }
  }
  closedir(directory);
  return found;
}

std::string DescribeOsError(int error) { return std::strerror(error); }

bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

}  // namespace tally::platform
