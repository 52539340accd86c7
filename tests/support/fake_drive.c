/* Preloaded into the program under test: makes the drive the program writes to behave as some
   drives that boards live on do. Each behaviour is off unless its variable is set.

   FAKE_DRIVE_NO_LINKS         link() and linkat() fail with EPERM and unnamed files (O_TMPFILE)
                               with EOPNOTSUPP, as on FAT and exFAT.
   FAKE_DRIVE_LINK_GAP_MS      no unnamed files (O_TMPFILE fails with EOPNOTSUPP), as on a network
                               file system, and each link that is made takes this many ms more
                               before it returns: the moment in which a file has two names.
   FAKE_DRIVE_RENAME_GAP_MS    a rename over a file is two steps, as in some FUSE drivers: the
                               target is removed, and the file renamed after this many ms.
   FAKE_DRIVE_SYNC_MS          every fsync, fdatasync and syncfs takes this many ms, in place of
                               the real one's time: a busy disk, as slow on every machine.
   FAKE_DRIVE_LIST_HISTORY     a directory: each file renamed to TALLY.DAT is first copied into
                               it, under a name of its own, so that a test can follow the whole
                               chain of updates.
   FAKE_DRIVE_SHORT_WRITE      a number N: the drive fills up during the Nth write to a regular
                               file (standard output and error aside, which the tests keep in
                               files), which puts only half of its bytes there; every later
                               write to one fails with ENOSPC.
   FAKE_DRIVE_FAIL_OPEN        NAME:N: the Nth open for reading of a file named NAME fails with
                               EACCES, as where its permissions changed between two reads.
   FAKE_DRIVE_NO_BYTE_LOCKS    record locks (fcntl) fail with ENOLCK, as on a network file
                               system whose lock service does not answer.
   FAKE_DRIVE_NO_LOCKS         flock() fails with ENOLCK as well: nothing can be locked.
   FAKE_DRIVE_STALE_OPENS      a number N: each of the first N opens of TALLY.DAT for reading
                               fails with ESTALE, as a network file system's cached name that
                               still leads to the list another machine has replaced.
   FAKE_DRIVE_TEMPORARY_TAKEN  the first rename of one of the program's own temporaries
                               (NAME.<16 hex digits>.TMP) over a file finds it gone,
                               as when another machine's run has taken it for a dead run's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static long Setting(const char* name) {
  const char* value = getenv(name);
  return value == NULL ? -1 : strtol(value, NULL, 10);
}

static void PauseMs(long ms) {
  struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

static void* Real(const char* name) { return dlsym(RTLD_NEXT, name); }

static int Unnamed(int flags) {
  return (flags & __O_TMPFILE) == __O_TMPFILE &&
         (Setting("FAKE_DRIVE_NO_LINKS") > 0 || Setting("FAKE_DRIVE_LINK_GAP_MS") > 0);
}

static int Stale(const char* path, int flags) {
  static long stale = 0;
  const size_t length = strlen(path);
  if ((flags & O_ACCMODE) != O_RDONLY || length < 9 || strcmp(path + length - 9, "TALLY.DAT")) {
    return 0;
  }
  return stale++ < Setting("FAKE_DRIVE_STALE_OPENS");
}

static int FailedOpen(const char* path, int flags) {
  static long opens = 0;
  const char* setting = getenv("FAKE_DRIVE_FAIL_OPEN");
  const char* colon = setting == NULL ? NULL : strrchr(setting, ':');
  if (colon == NULL || (flags & O_ACCMODE) != O_RDONLY || (flags & O_DIRECTORY) != 0) return 0;
  const size_t name = (size_t)(colon - setting);
  const char* base = strrchr(path, '/');
  base = base == NULL ? path : base + 1;
  if (strlen(base) != name || strncmp(base, setting, name) != 0) return 0;
  return ++opens == strtol(colon + 1, NULL, 10);
}

int open(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = va_arg(rest, mode_t);
  va_end(rest);
  if (Unnamed(flags)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  if (Stale(path, flags)) {
    errno = ESTALE;
    return -1;
  }
  if (FailedOpen(path, flags)) {
    errno = EACCES;
    return -1;
  }
  return ((int (*)(const char*, int, mode_t))Real("open"))(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = va_arg(rest, mode_t);
  va_end(rest);
  if (Unnamed(flags)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  if (Stale(path, flags)) {
    errno = ESTALE;
    return -1;
  }
  if (FailedOpen(path, flags)) {
    errno = EACCES;
    return -1;
  }
  return ((int (*)(const char*, int, mode_t))Real("open64"))(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = va_arg(rest, mode_t);
  va_end(rest);
  if (Unnamed(flags)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  if (FailedOpen(path, flags)) {
    errno = EACCES;
    return -1;
  }
  return ((int (*)(int, const char*, int, mode_t))Real("openat"))(directory, path, flags, mode);
}

int link(const char* from, const char* to) {
  if (Setting("FAKE_DRIVE_NO_LINKS") > 0) {
    errno = EPERM;
    return -1;
  }
  const int linked = ((int (*)(const char*, const char*))Real("link"))(from, to);
  if (linked == 0 && Setting("FAKE_DRIVE_LINK_GAP_MS") > 0)
    PauseMs(Setting("FAKE_DRIVE_LINK_GAP_MS"));
  return linked;
}

int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
  if (Setting("FAKE_DRIVE_NO_LINKS") > 0) {
    errno = EPERM;
    return -1;
  }
  const int linked = ((int (*)(int, const char*, int, const char*, int))Real("linkat"))(
      fromDirectory, from, toDirectory, to, flags);
  if (linked == 0 && Setting("FAKE_DRIVE_LINK_GAP_MS") > 0)
    PauseMs(Setting("FAKE_DRIVE_LINK_GAP_MS"));
  return linked;
}

static void KeepHistory(const char* from, const char* to) {
  const char* history = getenv("FAKE_DRIVE_LIST_HISTORY");
  const size_t length = strlen(to);
  if (history == NULL || length < 9 || strcmp(to + length - 9, "TALLY.DAT") != 0) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char copy[4096];
  char partial[4200];
  snprintf(copy, sizeof copy, "%s/%lld.%09ld.%d", history, (long long)now.tv_sec, now.tv_nsec,
           (int)getpid());
  // Written under a name of its own and renamed: a run killed meanwhile leaves no half copy
  // among the kept lists (only a leftover whose name begins with ".").
  snprintf(partial, sizeof partial, "%s/.%lld.%09ld.%d", history, (long long)now.tv_sec,
           now.tv_nsec, (int)getpid());
  FILE* in = fopen(from, "rb");
  FILE* out = fopen(partial, "wb");
  char bytes[4096];
  size_t n = 0;
  while (in != NULL && out != NULL && (n = fread(bytes, 1, sizeof bytes, in)) > 0) {
    fwrite(bytes, 1, n, out);
  }
  if (in != NULL) fclose(in);
  if (out != NULL && fclose(out) == 0) {
    ((int (*)(const char*, const char*))Real("rename"))(partial, copy);
  }
}

int rename(const char* from, const char* to) {
  static int taken = 0;
  const size_t length = strlen(from);
  /* The program's own temporaries: NAME.<16 hex digits>.TMP. */
  if (!taken && Setting("FAKE_DRIVE_TEMPORARY_TAKEN") > 0 && length > 21 &&
      strcmp(from + length - 4, ".TMP") == 0 && from[length - 21] == '.' && access(to, F_OK) == 0) {
    taken = 1;
    unlink(from);
  }
  KeepHistory(from, to);
  const long gap = Setting("FAKE_DRIVE_RENAME_GAP_MS");
  if (gap >= 0 && access(to, F_OK) == 0) {
    if (unlink(to) != 0 && errno != ENOENT) return -1;
    PauseMs(gap);
  }
  return ((int (*)(const char*, const char*))Real("rename"))(from, to);
}

// The pause stands in for the sync, so that the disk's own latency (which another job on this
// machine can make seconds long) does not set how long a test of a slow disk takes.
static int SlowSync(void) {
  const long ms = Setting("FAKE_DRIVE_SYNC_MS");
  if (ms <= 0) return 0;
  PauseMs(ms);
  return 1;
}

int fsync(int fd) {
  if (SlowSync()) return fcntl(fd, F_GETFD) == -1 ? -1 : 0;
  return ((int (*)(int))Real("fsync"))(fd);
}

int fdatasync(int fd) {
  if (SlowSync()) return fcntl(fd, F_GETFD) == -1 ? -1 : 0;
  return ((int (*)(int))Real("fdatasync"))(fd);
}

int syncfs(int fd) {
  if (SlowSync()) return fcntl(fd, F_GETFD) == -1 ? -1 : 0;
  return ((int (*)(int))Real("syncfs"))(fd);
}

ssize_t write(int fd, const void* bytes, size_t count) {
  static long writes = 0;
  static int full = 0;
  ssize_t (*real)(int, const void*, size_t) = (ssize_t(*)(int, const void*, size_t))Real("write");
  const long fillsAt = Setting("FAKE_DRIVE_SHORT_WRITE");
  struct stat file;
  if (fillsAt > 0 && fd > 2 && count > 0 && fstat(fd, &file) == 0 && S_ISREG(file.st_mode)) {
    if (!full && ++writes == fillsAt) {
      full = 1;
      if (count > 1) return real(fd, bytes, count / 2);
    }
    if (full) {
      errno = ENOSPC;
      return -1;
    }
  }
  return real(fd, bytes, count);
}

static int IsRecordLock(int command) {
  return command == F_SETLK || command == F_SETLKW || command == F_OFD_SETLK ||
         command == F_OFD_SETLKW;
}

static int NoRecordLocks(void) {
  return Setting("FAKE_DRIVE_NO_BYTE_LOCKS") > 0 || Setting("FAKE_DRIVE_NO_LOCKS") > 0;
}

static int Fcntl(const char* name, int fd, int command, void* argument) {
  if (IsRecordLock(command) && NoRecordLocks()) {
    errno = ENOLCK;
    return -1;
  }
  return ((int (*)(int, int, void*))Real(name))(fd, command, argument);
}

int fcntl(int fd, int command, ...) {
  va_list rest;
  va_start(rest, command);
  void* argument = va_arg(rest, void*);
  va_end(rest);
  return Fcntl("fcntl", fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
  va_list rest;
  va_start(rest, command);
  void* argument = va_arg(rest, void*);
  va_end(rest);
  return Fcntl("fcntl64", fd, command, argument);
}

int flock(int fd, int operation) {
  if (Setting("FAKE_DRIVE_NO_LOCKS") > 0 && (operation & (LOCK_EX | LOCK_SH))) {
    errno = ENOLCK;
    return -1;
  }
  return ((int (*)(int, int))Real("flock"))(fd, operation);
}
