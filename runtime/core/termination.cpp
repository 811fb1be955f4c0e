// Parking the program thread and the window's close request.
#include "runtime/core/termination.h"

#include "runtime/core/runtime_flags.h"
#include "runtime/platform/platform.h"

namespace {
constexpr uint32_t PARK_POLL_MS = 16;
}  // namespace

void request_exit() {
  threads_parked.fetch_or(PARKED_PROGRAM);
  while (stop_request.load() == 0) sleep_ms(PARK_POLL_MS);
  for (;;) sleep_ms(PARK_POLL_MS);  // the main loop ends the process around us
}

void window_close_hook() { close_request.fetch_or(CLOSE_BY_BUTTON); }
