// Every seam of the runtime in one record: the function pointers and call
// tables that tests replace (runtime/core/shared_state.h lists them with
// their rule). reset_runtime puts them all back, so no test restores one
// by hand.
#pragma once
#include <string>

#include "runtime/core/runtime_errors.h"
#include "runtime/display/gl_table.h"
#include "runtime/display/handle_list.h"
#include "runtime/display/presenter.h"
#include "runtime/keyboard/input_statement.h"
#include "runtime/keyboard/key_codes.h"
#include "runtime/keyboard/key_queues.h"
#include "runtime/platform/platform.h"
#include "runtime/text_screen/image_record.h"
#include "runtime/text_screen/print_engine.h"

// Each seam: its field in the record, the global it stands for.
#define RUNTIME_SEAMS(SEAM)                      \
  SEAM(message_box, message_box_hook)            \
  SEAM(check_events, check_events_hook)          \
  SEAM(list_allocate, list_allocate_hook)        \
  SEAM(gl_calls, gl)                             \
  SEAM(window, window_calls)                     \
  SEAM(paint, paint_frame)                       \
  SEAM(images, image_allocator_hooks)            \
  SEAM(bell_sleep, bell_sleep_hook)              \
  SEAM(key_modifiers, read_key_modifiers)        \
  SEAM(scan_codes, scan_code_hook)               \
  SEAM(input_statement, input_statement_hook)    \
  SEAM(input_poll_sleep, input_poll_sleep_hook)

struct runtime_seams {
#define SEAM_FIELD(field, global) decltype(global) field;
  RUNTIME_SEAMS(SEAM_FIELD)
#undef SEAM_FIELD
};

// The seams as they are now, and as they were when the test program started.
runtime_seams current_seams();
const runtime_seams& start_seams();
// Every seam back to what it was when the test program started.
void put_back_seams();
// The fields of the seams that differ from their start, each after a space;
// "" when none does.
std::string seams_off_start();
