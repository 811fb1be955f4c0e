// The base layer's state back to its start: one call for start-up and tests.
#pragma once

// Every shared word at its start value, no error position, the event traps,
// a fresh variable pool, emulated low memory zeroed and the input devices.
void base_reset();
