/* The file calls a complete run needs, and nothing else: what tally does on the example board,
   written as plainly as C allows. run_bench builds it with -static -O2 and times tally against
   it. Run in the board's directory; it leaves the board as tally would (the screens and the
   list are rewritten, with made-up bytes of the same lengths). */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static char buffer[64 * 1024];

/* An input: opened without waiting, checked to be a regular file, read whole. */
static void ReadInput(const char* path) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  fstat(fd, &info);
  for (off_t left = info.st_size; left > 0;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    left -= n;
  }
  close(fd);
}

/* A screen: an unnamed temporary, locked, written, named, renamed over the screen. */
static void WriteScreen(const char* directory, const char* path, size_t size) {
  int fd = open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  flock(fd, LOCK_EX | LOCK_NB);
  ReadInput("TALLY.DAT");
  memset(buffer, ' ', size);
  write(fd, buffer, size);
  char self[64], temporary[256];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  snprintf(temporary, sizeof temporary, "%s.0123456789ABCDEF.TMP", path);
  linkat(AT_FDCWD, self, AT_FDCWD, temporary, AT_SYMLINK_FOLLOW);
  rename(temporary, path);
  close(fd);
}

int main(void) {
  for (int fd = 0; fd <= 2; ++fd) fcntl(fd, F_GETFD);
  signal(SIGXFSZ, SIG_IGN);
  ReadInput("TALLY.CFG");
  ReadInput("host/MGDOORS.DAT");
  ReadInput("host/CALLERS.TMP");
  time_t now = time(NULL);
  struct tm local;
  localtime_r(&now, &local);

  WriteScreen("display", "display/LASTTEN.CLR", 1780);
  WriteScreen("display", "display/LASTTEN.BBS", 1384);
  DIR* display = opendir("display"); /* one look for what dead runs left */
  while (readdir(display) != NULL) {
  }
  closedir(display);

  int lock = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  flock(lock, LOCK_EX | LOCK_NB);
  int anchor = open("TALLY.CFG", O_RDWR | O_NONBLOCK | O_CLOEXEC); /* a byte of it, too */
  struct flock byte = {.l_type = F_WRLCK, .l_whence = SEEK_SET, .l_start = 0x7FFFFFFE, .l_len = 1};
  fcntl(anchor, F_OFD_SETLK, &byte);
  unlink("LASTCALL.TMP");
  int next = open("LASTCALL.TMP", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  ReadInput("TALLY.DAT");
  memset(buffer, ' ', 271);
  memcpy(buffer + 269, "\r\n", 2);
  write(next, buffer, 271);
  fsync(next);
  rename("LASTCALL.TMP", "TALLY.DAT");
  fsync(lock);
  close(lock);
  close(anchor);
  close(next);
  return 0;
}
