// The INPUT service of the program executable until the keyboard is read:
// it clears the variables and shows the text cursor, then polls as INPUT does
// and returns only when the runtime stops. No key is taken yet.
#include "runtime/keyboard/input_statement.h"

#include "runtime/core/runtime_flags.h"
#include "runtime/platform/platform.h"
#include "runtime/text_screen/image_record.h"

void input_statement(int32_t count, uint8_t /*newline*/) {
  if (pending_error.load() != 0) return;
  input_clear_variables(count);
  if (destination_page.record != nullptr) destination_page.record->cursor_visible = 1;
  while (stop_request.load() == 0) {
    sleep_ms(INPUT_POLL_MS);
    events_held = 1;
    input_poll_hook();
    events_held = 0;
  }
}
