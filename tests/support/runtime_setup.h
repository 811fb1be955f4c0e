// Layered set-ups for in-process tests: each layer is the one below plus
// what its tests need, without threads or a window.
#pragma once

// The whole runtime back to its start: every seam (tests/support/seams.h),
// every flag (no error, event, stop request or held events; autodisplay on;
// no main loop; display lock free; screen shown; blink counter 0), the error
// position, the frame pool and builder, the presenter, the hardware image
// list, the event traps, low memory, the string store, the keyboard state
// and queues, fonts and palettes, the input devices and an empty image table
// (no screen yet).
void reset_runtime();

// The runtime, then the 80 x 25 text screen as start-up selects it.
void set_up_screen();

// The screen (its key queues empty), then no INPUT variable slots: what an
// INPUT run in process needs, its key poll yielding instead of sleeping.
void set_up_input_runtime();
