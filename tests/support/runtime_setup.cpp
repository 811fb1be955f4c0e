#include "tests/support/runtime_setup.h"

#include "runtime/core/low_memory.h"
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
