#include "tests/support/seams.h"

namespace {
// Read at the test program's start, before any test replaced one: every
// seam is initialised with a constant, before any dynamic initialisation.
const runtime_seams START_SEAMS = current_seams();
}  // namespace

runtime_seams current_seams() {
  return {message_box_hook,     check_events_hook, list_allocate_hook, gl,
          window_calls,         paint_frame, image_allocator_hooks, bell_sleep_hook, read_key_modifiers,
          input_statement_hook, input_poll_sleep_hook};
}

const runtime_seams& start_seams() { return START_SEAMS; }

void put_back_seams() {
  message_box_hook = START_SEAMS.message_box;
  check_events_hook = START_SEAMS.check_events;
  list_allocate_hook = START_SEAMS.list_allocate;
  gl = START_SEAMS.gl_calls;
  window_calls = START_SEAMS.window;
  paint_frame = START_SEAMS.paint;
  image_allocator_hooks = START_SEAMS.images;
  bell_sleep_hook = START_SEAMS.bell_sleep;
  read_key_modifiers = START_SEAMS.key_modifiers;
  input_statement_hook = START_SEAMS.input_statement;
  input_poll_sleep_hook = START_SEAMS.input_poll_sleep;
}
