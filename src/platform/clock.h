// The local date and time of day from the system clock, and a clock for waits that no change of
// the time of day moves.
#pragma once

namespace tally::platform {

struct LocalDateTime {
  int year = 0;  // four digits
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

LocalDateTime ReadClock();

// Milliseconds since some moment before the process started, never going back.
long long MonotonicMs();

}  // namespace tally::platform
