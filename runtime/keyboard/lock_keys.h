// Keeps the runtime's Caps Lock, Num Lock and Scroll Lock states in line with
// the window system's.
#pragma once

// Main-loop thread, every second pass.
void sync_lock_keys();
