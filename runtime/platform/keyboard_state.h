// The lock and modifier key states of the window system.
#pragma once
#include "runtime/platform/x_keymap.h"

// The lock and modifier states the window system reports.
struct lock_key_state {
  bool caps_lock;
  bool num_lock;
  bool scroll_lock;
  bool scroll_lock_key_down;
  x_modifier_keys modifiers;  // the Shift, Ctrl and Alt keys down
};

// Reads the states on a display connection of the calling thread's own.
// False (and all released) when there is no display.
bool read_lock_key_state(lock_key_state* state);
// The same for the three lock states only (one round trip; the modifier
// fields stay released), for the periodic check of the main loop.
bool read_lock_states(lock_key_state* state);

