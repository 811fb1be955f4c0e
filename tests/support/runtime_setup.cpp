#include "tests/support/runtime_setup.h"

#include <cstring>

#include "runtime/core/host/startup.h"
#include "runtime/keyboard/input_statement.h"
#include "runtime/platform/platform.h"
#include "runtime/text_screen/image_record.h"
#include "tests/support/seams.h"

void reset_runtime() {
  put_back_seams();
  reset_runtime_layers();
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
