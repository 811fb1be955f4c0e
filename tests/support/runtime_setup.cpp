#include "tests/support/runtime_setup.h"

#include "runtime/core/low_memory.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/display/software_frame.h"
#include "runtime/display/fonts/fonts.h"
#include "runtime/keyboard/key_queues.h"
#include "runtime/strings/string_store.h"
#include "runtime/text_screen/image_record.h"

void set_up_screen_stores() {
  low_memory_init();
  string_store_init();
  load_font_metrics();
  load_palettes_and_glyphs();
  image_table_init();
  select_screen(0, 0, 0, 0, 0, SCREEN_PASSED_MODE);
  key_queues_reset();
}

void set_up_input_runtime() {
  reset_runtime_flags();
  autodisplay = 1;
  main_loop_started = 0;
  display_lock_state = 0;
  set_up_screen_stores();
}
