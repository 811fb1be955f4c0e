// The lock and modifier key states of the window system, and the keys that
// freeglut does not report (Pause and Break).
#pragma once
#include <cstdint>

#include "runtime/keyboard/key_codes.h"

// Reads the states on a display connection of the calling thread's own.
// False (and all released) when there is no display.
bool read_lock_key_state(lock_key_state* state);
// The same for the three lock states only (one round trip; the modifier
// fields stay released), for the periodic check of the main loop.
bool read_lock_states(lock_key_state* state);

// Window thread: watches the window for Pause and Break, and for its
// destruction by another client, on a second connection. window is the X
// window id of the program's window.
void watch_pause_keys(unsigned long window);
// Window thread: delivers watched Pause/Break presses to window_key_hook and
// the window's destruction to x_window_destroyed.
void poll_pause_keys();
