// Keeps the runtime's Caps Lock, Num Lock and Scroll Lock states in line with
// the window system's.
#pragma once

// Main-loop thread, every second pass: reads the window system's lock states
// (on its own connection) and calls sync_lock_keys_with.
void sync_lock_keys();
