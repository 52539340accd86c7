/* Preloaded into the program under test: when FAKE_CLOCK_EPOCH is set, the wall clock reads
   that many seconds since 1970; every other clock reads as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

int clock_gettime(clockid_t clock, struct timespec* now) {
  static int (*real_clock_gettime)(clockid_t, struct timespec*);
  const char* fake = getenv("FAKE_CLOCK_EPOCH");
  if (fake != NULL && clock == CLOCK_REALTIME) {
    now->tv_sec = (time_t)strtoll(fake, NULL, 10);
    now->tv_nsec = 0;
    return 0;
  }
  if (real_clock_gettime == NULL) {
    real_clock_gettime = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
  }
  return real_clock_gettime(clock, now);
}
