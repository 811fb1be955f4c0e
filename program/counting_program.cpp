// The counting program, written as all statement code of this runtime is:
// each statement does its work, frees its temporaries, and only when an
// event is pending calls check_events with its line number.
#include "program/counting_program.h"

#include <csignal>
#include <cstring>

#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/core/host/startup.h"
#include "runtime/core/termination.h"
#include "runtime/core/variable_pool.h"
#include "runtime/keyboard/input_statement.h"
#include "runtime/keyboard/input_types.h"
#include "runtime/strings/number_text.h"
#include "runtime/strings/string_store.h"
#include "runtime/text_screen/print_engine.h"

float* loop_count = nullptr;
float* loop_value = nullptr;

namespace {
double loop_counter;
double loop_limit;
double loop_step;
uint8_t loop_descending;

constexpr char PROMPT[] = "how many to loop";
constexpr int32_t PROMPT_LENGTH = 16;
constexpr char INPUT_PROMPT[] = "? ";
constexpr char NUMBER_SEPARATOR[] = " ";

constexpr char CHAIN_TAG[] = "(unique-tag:=/@*$+-)chain";
constexpr int32_t CHAIN_TAG_LENGTH = 25;
constexpr int32_t CHAIN_SUFFIX_LENGTH = 32;   // tag + "chain" + 3 characters + ".tmp"
constexpr char CHAIN_EXTENSION[] = ".tmp";
constexpr int32_t CHAIN_EXTENSION_LENGTH = 4;

// A fault (si_code > 0) came from an instruction of the interrupted thread;
// a signal sent by a process (kill, tgkill: si_code <= 0) did not.
void on_float_exception(int, siginfo_t* info, void*) {
  raise_error_from_signal(ERROR_DIVISION_BY_ZERO, info != nullptr && info->si_code > 0);
}
}  // namespace

void install_float_exception_handler() {
  struct sigaction action {};
  action.sa_sigaction = on_float_exception;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, nullptr);
}

namespace {

void* float_storage() {
  float* storage = static_cast<float*>(variable_alloc(sizeof(float)));
  if (storage != nullptr) *storage = 0.0f;
  return storage;
}

// The end of every statement: cleanup, then the boundary check only when an
// event is pending. True when the statement must run again.
inline bool statement_end(uint32_t statement_base, int32_t line) {
  cleanup_temporaries(statement_base, 0);
  if (event_pending.load() == 0) return false;
  check_events(line, 0, nullptr);
  return retry_statement.load() != 0;
}

// Prints s as one item followed by a line end. A permanent s is freed even
// when an error stops the printing, so no descriptor is lost.
void print_item_line(string_descriptor* s) {
  if (pending_error.load() == 0) {
    ensure_fits(s);
    print_string(s, 0);
    string_free(s);
    print_string(newline_string, 1);
  } else {
    string_free(s);
  }
}

void print_prompt() {
  string_descriptor* s = string_new(0, 0);
  string_assign(s, string_from_text_length(PROMPT, PROMPT_LENGTH));
  print_item_line(s);
}

void read_count() {
  print_string(string_from_text(INPUT_PROMPT), 0);
  input_variable_types[1] = TYPE_SINGLE;
  input_variable_addresses[1] = loop_count;
  input_statement(1, 1);
  if (stop_request.load() != 0) request_exit();
}

void print_number() {
  string_descriptor* s = string_new(0, 0);
  string_descriptor* t = string_from_text(NUMBER_SEPARATOR);
  string_descriptor* u = single_to_text(*loop_value);
  string_assign(s, string_concat(u, t));
  print_item_line(s);
}

bool end_condition() { return *loop_count == 0.0f || pending_error.load() != 0; }

// An answer of zero (or a pending error) ends the program.
void end_on_zero() {
  while (end_condition()) {
    if (event_pending.load() != 0) {
      check_events(LINE_END_ON_ZERO, 0, nullptr);
      if (retry_statement.load() != 0) continue;
    }
    exit_now = 1;
    request_exit();
  }
}

// Counts loop_value from 1 to loop_count, one printed line per value, with a
// double-precision counter rebuilt from the single variable on every step;
// a retry at the loop's boundary check starts the count again from 1.
void counting_loop(uint32_t statement_base) {
restart:
  loop_counter = 1.0;
  loop_limit = static_cast<double>(*loop_count);
  loop_step = 1.0;
  loop_descending = loop_step < 0 ? 1 : 0;
  bool skip_test = pending_error.load() != 0;
  for (;;) {
    if (!skip_test) {
      *loop_value = static_cast<float>(loop_counter);
      const bool leave = loop_descending != 0 ? loop_limit > loop_counter : loop_counter > loop_limit;
      if (leave) return;
    }
    skip_test = false;
    if (event_pending.load() != 0) {
      check_events(LINE_COUNTING_LOOP, 0, nullptr);
      if (retry_statement.load() != 0) goto restart;
    }
    do {
      print_number();
    } while (statement_end(statement_base, LINE_PRINT_NUMBER));
    loop_counter = static_cast<double>(*loop_value) + loop_step;
  }
}
}  // namespace

bool chain_resume_tag_present(const string_descriptor* command_line) {
  const int32_t length = command_line->length;
  if (length < CHAIN_SUFFIX_LENGTH) return false;
  const uint8_t* text = command_line->data;
  if (std::memcmp(text + length - CHAIN_EXTENSION_LENGTH, CHAIN_EXTENSION, CHAIN_EXTENSION_LENGTH) != 0) return false;
  return std::memcmp(text + length - CHAIN_SUFFIX_LENGTH, CHAIN_TAG, CHAIN_TAG_LENGTH) == 0;
}

void chain_resume_check() {
  // No program of this system hands over, so a tagged command line names a
  // file nobody wrote: it is neither opened nor deleted.
  if (chain_resume_tag_present(command_line_string)) return;
}

void input_poll_hook() {
  // The hook has no statements; it puts back what a statement may have taken.
  uint8_t* const saved_fill = variable_pool.fill;
  const bool in_block = saved_fill >= variable_pool.base && saved_fill <= variable_pool.end;
  variable_pool.fill = in_block ? saved_fill : variable_pool.base;
}

void program_routine(int32_t /*flag*/) {
  install_float_exception_handler();
  const uint32_t statement_base = temp_string_stack.count;
  if (loop_count == nullptr) loop_count = static_cast<float*>(float_storage());
  if (loop_value == nullptr) loop_value = static_cast<float*>(float_storage());
  chain_resume_check();
  for (;;) {
    if (event_pending.load() != 0) {
      check_events(LINE_LOOP_HEAD, 0, nullptr);
      retry_statement = 0;  // a retry is never honoured at the loop head
    }
    do {
      print_prompt();
    } while (statement_end(statement_base, LINE_PROMPT));
    do {
      read_count();
    } while (statement_end(statement_base, LINE_READ_COUNT));
    end_on_zero();
    counting_loop(statement_base);
  }
}
