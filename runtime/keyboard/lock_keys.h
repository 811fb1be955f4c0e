// Keeps the runtime's Caps Lock, Num Lock and Scroll Lock states in line with
// the window system's.
#pragma once

// Main-loop thread, every second pass: reads the window system's lock states
// (on its own connection) and calls sync_lock_keys_with.
void sync_lock_keys();
// Window thread, at a Caps Lock or Num Lock key event of that server time:
// reads the lock states as they are now (a round trip on its own connection)
// and brings the runtime's in line at once, before the keys typed after it.
void sync_lock_keys_at(unsigned long key_time);
