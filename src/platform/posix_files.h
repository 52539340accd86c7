// The POSIX layer's own helpers: the program's paths, whose "\" separates as "/" does, as POSIX
// names them; an open that a signal does not interrupt; a small system file read whole; the one
// byte a lock stands on; who else may change a file or directory.
#pragma once

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace tally::platform::posix {

inline std::string NativePath(std::string_view path) {
  std::string native(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

// The directory of a native path: "." for a bare name.
inline std::string DirectoryPart(const std::string& native) {
  const std::size_t slash = native.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return native.substr(0, slash);
}

// open(), never inherited by the programs the process starts, tried again when a signal cut
// it short.
inline int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The whole of a small file of the system's (/proc/self/mountinfo, /etc/passwd), read without
// streams, which a static program would otherwise carry and start up; "" where it cannot be
// read.
inline std::string SystemFileText(const char* path) {
  std::string text;
  if (const int fd = OpenRetrying(path, O_RDONLY); fd >= 0) {
    char block[4096];
    for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) text.append(block, n);
    close(fd);
  }
  return text;
}

// The record-lock range of the one byte at `byte`: `type` is F_WRLCK or F_UNLCK.
inline struct flock ByteRange(short type, off_t byte) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = byte;
  range.l_len = 1;
  return range;
}

// An account's name for a message, or its number where the account database has none.
inline std::string NameOf(uid_t user) {
  if (const passwd* entry = getpwuid(user); entry != nullptr) return entry->pw_name;
  return std::to_string(user);
}

// Whether another account than root and `user` may change what the status describes: why, or
// "" where none may. A directory with the sticky bit (such as /tmp) lets only an entry's owner
// rename or remove it: safe for an entry that is root's or the user's (`entryIsTheirs`).
inline std::string ChangeableByOthers(const struct stat& info, uid_t user, bool entryIsTheirs) {
  if (info.st_uid != 0 && info.st_uid != user) return "is owned by " + NameOf(info.st_uid);
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return "";
  if (S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0 && entryIsTheirs) return "";
  return "may be written by other accounts";
}

}  // namespace tally::platform::posix
