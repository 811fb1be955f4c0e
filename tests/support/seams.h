// Every seam of the runtime in one record: the function pointers and call
// tables that tests replace (runtime/core/shared_state.h lists them with
// their rule). reset_runtime puts them all back, so no test restores one
// by hand.
#pragma once
#include "runtime/core/runtime_errors.h"
#include "runtime/display/gl_table.h"
#include "runtime/display/handle_list.h"
#include "runtime/display/presenter.h"
#include "runtime/keyboard/input_statement.h"
#include "runtime/keyboard/key_codes.h"
#include "runtime/platform/platform.h"
#include "runtime/text_screen/image_record.h"
#include "runtime/text_screen/print_engine.h"

struct runtime_seams {
  message_box_function message_box;
  check_events_observer check_events;
  list_allocate_function list_allocate;
  gl_functions gl_calls;
  window_functions window;
  void (*paint)(const frame_slot& frame, bool new_frame);
  image_allocator images;
  bell_sleep_function bell_sleep;
  key_modifiers_function key_modifiers;
  input_statement_function input_statement;
  input_poll_sleep_function input_poll_sleep;
};

// The seams as they are now, and as they were when the test program started.
runtime_seams current_seams();
const runtime_seams& start_seams();
// Every seam back to what it was when the test program started.
void put_back_seams();
