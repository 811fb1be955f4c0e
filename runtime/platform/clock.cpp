// Monotonic elapsed time and the local wall clock.
#include <sched.h>

#include <ctime>

#include "runtime/platform/platform.h"

namespace {
constexpr int64_t MS_PER_SECOND = 1000;
constexpr int64_t NS_PER_MS = 1000000;
constexpr int64_t SECONDS_PER_HOUR = 3600;
constexpr int64_t SECONDS_PER_MINUTE = 60;

int64_t monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The fraction is cut, not rounded: 2 s and 1999999 ns give 2001.
  return static_cast<int64_t>(now.tv_sec) * MS_PER_SECOND + now.tv_nsec / NS_PER_MS;
}

// Taken when the program image is loaded, so clock_ms counts from process start.
const int64_t process_start_ms = monotonic_ms();
}  // namespace

int64_t clock_ms() { return monotonic_ms() - process_start_ms; }

// Gives -1 on failure, which no time of day can equal. Local 01:02:03.004 gives 3723004.
int64_t wall_clock_ms_since_midnight() {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return -1;
  tm local{};
  if (localtime_r(&now.tv_sec, &local) == nullptr) return -1;
  const int64_t seconds = local.tm_hour * SECONDS_PER_HOUR + local.tm_min * SECONDS_PER_MINUTE + local.tm_sec;
  return seconds * MS_PER_SECOND + now.tv_nsec / NS_PER_MS;
}

void sleep_ms(uint32_t milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  // nanosleep rejects a nanosecond part of a full second or more, hence the split: 2500 ms becomes
  // 2 s and 500000000 ns.
  timespec delay{static_cast<time_t>(milliseconds / MS_PER_SECOND),
                 static_cast<long>(milliseconds % MS_PER_SECOND) * NS_PER_MS};
  // A signal handler cuts the sleep short; the time left is then written back into delay, so the
  // next pass sleeps only the remainder.
  while (nanosleep(&delay, &delay) != 0) {
  }
}
