/*
 * Installs a check_events_hook that ignores its arguments and adds one to an atomic count per
 * call.
 */
#include "tests/support/check_events_counter.h"

#include <cstdint>

#include "runtime/core/runtime_errors.h"

std::atomic<int> check_events_calls{0};

namespace {
void count_one_check(int32_t, int32_t, const char*) { ++check_events_calls; }
}  // namespace

void count_check_events() {
  check_events_calls = 0;
  check_events_hook = count_one_check;
}

