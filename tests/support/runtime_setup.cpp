#include "tests/support/runtime_setup.h"

#include <cstring>

#include "runtime/core/event_traps.h"
#include "runtime/core/input_devices.h"
#include "runtime/core/low_memory.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/core/shared_state.h"
#include "runtime/display/fonts/fonts.h"
#include "runtime/display/hardware_image.h"
#include "runtime/display/presenter.h"
#include "runtime/display/software_frame.h"
#include "runtime/keyboard/input_statement.h"
#include "runtime/keyboard/key_codes.h"
#include "runtime/keyboard/key_queues.h"
#include "runtime/platform/platform.h"
#include "runtime/strings/string_store.h"
#include "runtime/text_screen/image_record.h"
#include "runtime/text_screen/print_engine.h"
#include "tests/support/seams.h"

void reset_runtime() {
  put_back_seams();
  reset_runtime_flags();
  autodisplay = 1;
  main_loop_started = 0;
  display_lock_state = DISPLAY_LOCK_IDLE;
  screen_hidden = 0;
  blink_counter = 0;
  full_redraw_request = 0;
  previous_cells_valid = 0;
  error_line = 0;
  error_include_line = 0;
  error_include_file = nullptr;
  resume_request = 0;
  // Start-up's order: the display side, the traps, then the stores that
  // low memory holds, the keyboard in it, and the tables drawn from.
  frame_pool_reset();
  frame_builder_reset();
  presenter_reset();
  handle_lists_init();
  event_traps_init();
  load_font_metrics();
  image_table_init();
  low_memory_init();
  string_store_init();
  keyboard_state_reset();
  load_palettes_and_glyphs();
  input_devices_init();
  control_chars_as_glyphs = 0;
}

void set_up_screen() {
  reset_runtime();
  select_screen(0, 0, 0, 0, 0, SCREEN_PASSED_MODE);
}

namespace {
// The editor's key poll only gives the processor away: the tests' keys are
// in the buffer already or are pushed by the test thread.
void yield_instead_of_sleeping(uint32_t) { sleep_ms(0); }
}  // namespace

void set_up_input_runtime() {
  set_up_screen();
  input_poll_sleep_hook = yield_instead_of_sleeping;
  std::memset(input_variable_types, 0, sizeof input_variable_types);
  std::memset(input_variable_addresses, 0, sizeof input_variable_addresses);
}
