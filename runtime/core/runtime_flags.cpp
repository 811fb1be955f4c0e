/*
 * Defines and resets the cross-thread words from one table, so their start and reset values cannot
 * differ.
 */
#include "runtime/core/runtime_flags.h"

#define DEFINE_SHARED_WORD(name, start) decltype(name) name{start};
RUNTIME_SHARED_WORDS(DEFINE_SHARED_WORD)
#undef DEFINE_SHARED_WORD

int32_t process_exit_code = 0;
double redisplay_rate = 60.0;
int32_t clock_base_ms = 0;
int32_t midnight_ms = 0;

// Stores word by word, not as one atomic step; the four plain variables above keep their values.
void reset_runtime_flags() {
#define RESET_SHARED_WORD(name, start) name = start;
  RUNTIME_SHARED_WORDS(RESET_SHARED_WORD)
#undef RESET_SHARED_WORD
}
