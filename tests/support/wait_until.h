// Waiting for a state in process: a condition polled until it holds or its
// deadline passes, the deadline stretched under a sanitizer as the code is.
#pragma once
#include <cstdint>

#include "runtime/platform/platform.h"
#include "tests/support/wait_budgets.h"


// True as soon as condition() holds; false when it still does not at the
// deadline.
template <typename Condition>
bool wait_until(Condition condition, int wait_ms = IN_PROCESS_WAIT_MS) {
  constexpr uint32_t POLL_MS = 1;
  const int64_t deadline = clock_ms() + wait_ms;
  while (!condition()) {
    if (clock_ms() >= deadline) return false;
    sleep_ms(POLL_MS);
  }
  return true;
}
