#include "runtime/keyboard/lock_keys.h"

#include "runtime/keyboard/key_codes.h"
#include "runtime/platform/keyboard_state.h"

void sync_lock_keys() {
  lock_key_state state{};
  // Without a display nothing is known, and every lock stays as it is.
  if (read_lock_states(&state)) sync_lock_keys_with(state);
}

void sync_lock_keys_at(unsigned long key_time) {
  lock_key_state state{};
  if (read_lock_states_now(&state, key_time)) sync_lock_keys_with(state);
}
