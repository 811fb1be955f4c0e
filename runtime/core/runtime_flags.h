// The runtime's flags. Every word that crosses threads, with its writers,
// readers and ordering rule, is declared in shared_state.h (re-exported
// here); the rest are set at start-up and read-only after.
#pragma once
#include <cstdint>

#include "runtime/core/shared_state.h"

extern int32_t process_exit_code;  // always 0 in this system
extern double redisplay_rate;      // redraws per second asked of the window

// Time base of the tick count (set at start-up).
extern int32_t clock_base_ms;
extern int32_t midnight_ms;

// Returns every word of shared_state.h to its start value (start-up and tests).
void reset_runtime_flags();
