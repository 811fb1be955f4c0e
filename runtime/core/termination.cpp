// Parking the program thread, the window's close request, and the stop seen
// after a box's answer.
#include "runtime/core/termination.h"

#include "runtime/core/runtime_flags.h"
#include "runtime/platform/platform.h"

namespace {
constexpr uint32_t PARK_POLL_MS = 16;
constexpr uint32_t WINDOW_READ_POLL_MS = 1;

// The program is to stop: the exit path has begun, the break keys or the
// answer 0 ended it, or the window was asked to close.
bool stop_asked() {
  return stop_request.load() != 0 || exit_now.load() != 0 ||
         (close_request.load() != 0 && program_handles_close.load() == 0);
}

bool stop_asked_or_coming() { return stop_asked() || termination_signal_pending(); }

// Has the window thread read what its connection received until now; a stop
// or an end that comes meanwhile ends the wait.
void read_window_connection() {
  if (window_reads_served.load() == 0) return;
  const uint32_t asked = window_reads_asked.fetch_add(1) + 1;
  while (static_cast<int32_t>(window_reads_done.load() - asked) < 0) {
    if (stop_asked_or_coming() || process_end_taken_elsewhere()) return;
    sleep_ms(WINDOW_READ_POLL_MS);
  }
}
}  // namespace

void request_exit() {
  threads_parked.fetch_or(PARKED_PROGRAM);
  while (stop_request.load() == 0) sleep_ms(PARK_POLL_MS);
  for (;;) sleep_ms(PARK_POLL_MS);  // the main loop ends the process around us
}

void window_close_hook() { close_request.fetch_or(CLOSE_BY_BUTTON); }

void stop_if_asked_before_answer() {
  hold_if_end_taken_elsewhere();
  // A termination signal sent before the answer may not have been handled
  // yet, and a close message the server sent before it may still wait on the
  // window's connection: both count.
  if (!stop_asked_or_coming()) read_window_connection();
  hold_if_end_taken_elsewhere();
  if (stop_asked_or_coming()) request_exit();
}
