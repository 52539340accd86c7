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

#if defined(__i386__)
/* A 32-bit program built with 64-bit times (wine's 32-bit half) reads the clock through the
   time64 entry point. */
struct Timespec64 {
  long long tv_sec;
  long long tv_nsec;
};

int __clock_gettime64(clockid_t clock, struct Timespec64* now) {
  static int (*real)(clockid_t, struct Timespec64*);
  const char* fake = getenv("FAKE_CLOCK_EPOCH");
  if (fake != NULL && clock == CLOCK_REALTIME) {
    now->tv_sec = strtoll(fake, NULL, 10);
    now->tv_nsec = 0;
    return 0;
  }
  if (real == NULL) real = (int (*)(clockid_t, struct Timespec64*))dlsym(RTLD_NEXT, "__clock_gettime64");
  return real(clock, now);
}
#endif
