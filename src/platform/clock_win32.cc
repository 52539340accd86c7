/*
 * Both readings come straight from the system; SYSTEMTIME already holds full years and months from
 * 1.
 */
#include "platform/clock.h"
#include "platform/win32.h"

namespace tally::platform {

LocalDateTime ReadClock() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

long long MonotonicMs() { return static_cast<long long>(GetTickCount64()); }

}  // namespace tally::platform
