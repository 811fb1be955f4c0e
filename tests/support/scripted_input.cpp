/*
 * Takes over the input service: script_input installs the answers and the hook, and each counted
 * call then uses up one answer. The array is borrowed, so it must outlive those calls.
 */
#include "tests/support/scripted_input.h"

#include <cstdlib>

#include "program/counting_program.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/keyboard/input_statement.h"
#include "runtime/platform/platform.h"
#include "runtime/strings/string_store.h"
#include "runtime/text_screen/print_engine.h"

std::atomic<int> scripted_input_calls{0};

namespace {
const scripted_answer* script = nullptr;
int script_length = 0;
int script_next = 0;

void scripted_input_statement(int32_t count, uint8_t newline) {
  // With an error already pending the call is not counted and its answer stays for the next one.
  if (pending_error.load() != 0) return;
  ++scripted_input_calls;
  input_clear_variables(count);
  if (script_next < script_length) {
    const scripted_answer& answer = script[script_next++];
    print_string(string_from_text(answer.text), 0);
    *static_cast<float*>(input_variable_addresses[1]) = std::strtof(answer.text, nullptr);
    if (newline != 0) print_string(string_from_text(""), 1);
    if (answer.raise != 0) raise_error(answer.raise);
    return;
  }
  while (stop_request.load() == 0) {
    sleep_ms(INPUT_POLL_MS);
    events_held = 1;
    input_poll_hook();
    events_held = 0;
  }
}
}  // namespace

void script_input(const scripted_answer* answers, int count) {
  script = answers;
  script_length = count;
  script_next = 0;
  scripted_input_calls = 0;
  input_statement_hook = scripted_input_statement;
}

