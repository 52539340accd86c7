/* Takes every inotify instance the account it runs as may have, as an account could to leave
 * a watcher of its board without change notifications; says how many on standard output, and
 * holds them until it is killed. Exits 1 when it ran out of descriptors before the account
 * ran out of instances (the test then cannot show what it wants). */
#include <errno.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

int main(void) {
  struct rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  int held = 0;
  while (inotify_init1(IN_CLOEXEC) >= 0) ++held;
  const int why = errno;
  /* The account's own limit, not the process's: a descriptor can still be had. */
  const int spare = dup(0);
  if (why != EMFILE || spare < 0) {
    fprintf(stderr, "hold_inotify: stopped at %d instances without the account's limit\n", held);
    return 1;
  }
  close(spare);
  printf("%d\n", held);
  fflush(stdout);
  for (;;) pause();
}
