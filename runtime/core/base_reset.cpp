/*
 * Puts the shared flags and the recorded error position back to their start values, then runs the
 * base layer's four init routines in turn.
 */
#include "runtime/core/base_reset.h"

#include "runtime/core/event_traps.h"
#include "runtime/core/input_devices.h"
#include "runtime/core/low_memory.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/core/variable_pool.h"

void base_reset() {
  reset_runtime_flags();
  error_line = 0;
  error_include_line = 0;
  error_include_file = nullptr;
  resume_request = 0;
  event_traps_init();
  variable_pool_init();
  low_memory_init();
  input_devices_init();
}
