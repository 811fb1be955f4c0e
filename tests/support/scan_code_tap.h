// Every byte the scan-code buffer takes, recorded in order through its hook
// (scan_code_hook), however many come between two looks: a look at the
// buffer itself misses what a full buffer dropped meanwhile. The key probe
// reports its bytes from here.
#pragma once
#include <cstdint>
#include <vector>

// Records from now on. Set before any thread that adds scan codes runs.
void start_scan_code_tap();
// The bytes recorded since the last take, oldest first; takes
// keyboard_state_lock.
std::vector<uint8_t> take_scan_code_tap();
