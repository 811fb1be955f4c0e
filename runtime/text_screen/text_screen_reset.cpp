/*
 * Reinitialises the image table and PRINT's glyph switch, but does not itself restore
 * bell_sleep_hook.
 */
#include "runtime/text_screen/text_screen_reset.h"

#include "runtime/text_screen/image_record.h"
#include "runtime/text_screen/print_engine.h"

void text_screen_reset() {
  image_table_init();
  control_chars_as_glyphs = 0;
}
