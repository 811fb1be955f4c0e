// Layered set-ups for in-process tests: each layer is the one below plus
// what its tests need, without threads or a window.
#pragma once

// The whole runtime back to its start: every seam (tests/support/seams.h),
// then the layers' own resets that start-up begins with
// (reset_runtime_layers): no screen yet, no thread, no window.
void reset_runtime();

// The runtime, then the 80 x 25 text screen as start-up selects it.
void set_up_screen();

// The screen (its key queues empty), then no INPUT variable slots: what an
// INPUT run in process needs, its key poll yielding instead of sleeping.
void set_up_input_runtime();
