#include "runtime/keyboard/lock_keys.h"

#include "runtime/keyboard/key_codes.h"
#include "runtime/platform/keyboard_state.h"

void sync_lock_keys() {
  lock_key_state state{};
  // Without a display nothing is known, and every lock stays as it is.
  if (read_lock_states(&state)) sync_lock_keys_with(state);
}
