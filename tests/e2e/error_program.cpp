// The end-to-end tests' second program: it runs on the same runtime as the
// counting program and raises the error whose number is its first argument.
//   line 10  PRINT "before the error"
//   line 15  INPUT answer         (skipped with a second argument "at-start")
//   line 25  PRINT n for n = 1, 2, ... for ever (only with a second argument
//            "counting"; the error is never reached then)
//   line 20  the error
//   line 30  PRINT "after the error"
//   line 40  INPUT answer
//   line 50  END
// The error waits for a key at line 15 so that it comes once start-up is
// over; "at-start" raises it while the other threads are still starting (the
// window thread opening its display), when its box must come up all the same.
// Its statements end as the counting program's do: cleanup, then the
// boundary check when an event is pending, and again when a retry is asked.
// Each statement writes "line N" on standard output as it starts, so a test
// sees how far the program went before it ended.
// SIGFPE is critical error 11, as in the counting program. SIGUSR1 makes the
// thread that receives it (a test sends it to one thread) divide by zero:
// a real processor fault on that thread, wherever it was.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "program/counting_program.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/core/host/startup.h"
#include "runtime/core/termination.h"
#include "runtime/core/variable_pool.h"
#include "runtime/keyboard/input_statement.h"
#include "runtime/keyboard/input_types.h"
#include "runtime/strings/string_store.h"
#include "runtime/text_screen/print_engine.h"
#include "tests/e2e/test_program_statement.h"

namespace {
constexpr int32_t LINE_FIRST_PRINT = 10;
constexpr int32_t LINE_GO = 15;
constexpr int32_t LINE_ERROR = 20;
constexpr int32_t LINE_SECOND_PRINT = 30;
constexpr int32_t LINE_INPUT = 40;
constexpr int32_t LINE_END = 50;

constexpr char FIRST_TEXT[] = "before the error";
constexpr char SECOND_TEXT[] = "after the error";
constexpr char INPUT_PROMPT[] = "? ";
constexpr char AT_START[] = " at-start";
constexpr char COUNTING[] = " counting";
constexpr int32_t LINE_COUNT = 25;
constexpr int NUMBER_TEXT = 16;
constexpr int32_t DECIMAL_BASE = 10;
constexpr int TRACE_BUFFER = 32;
constexpr int32_t ONE_VARIABLE = 1;
constexpr uint8_t NEW_LINE_AFTER_INPUT = 1;

float* answer = nullptr;

// True when the command line ends with the suffix (" at-start", " counting").
bool command_line_ends_with(const char* text, int32_t suffix) {
  if (command_line_string == nullptr) return false;
  const int32_t length = command_line_string->length;
  return length > suffix && std::memcmp(command_line_string->data + length - suffix, text, suffix) == 0;
}

bool raise_at_start() { return command_line_ends_with(AT_START, static_cast<int32_t>(sizeof AT_START - 1)); }
bool count_for_ever() { return command_line_ends_with(COUNTING, static_cast<int32_t>(sizeof COUNTING - 1)); }

// The leading decimal digits of the first argument; 0 when there are none,
// which raise_error turns into "Illegal function call".
int32_t error_code_argument() {
  int32_t code = 0;
  if (command_line_string == nullptr) return code;
  for (int32_t i = 0; i < command_line_string->length; ++i) {
    const uint8_t c = command_line_string->data[i];
    if (c < '0' || c > '9') break;
    code = code * DECIMAL_BASE + (c - '0');
  }
  return code;
}

// Written at once: the process ends with _exit, which flushes no buffers.
void trace_line(int32_t line) {
  char text[TRACE_BUFFER];
  const int length = std::snprintf(text, sizeof text, "line %d\n", line);
  if (length <= 0) return;
  const ssize_t written = write(STDOUT_FILENO, text, static_cast<size_t>(length));
  static_cast<void>(written);  // nobody reading is no fault of the program
}

void print_line(const char* text) { print_string(string_from_text(text), 1); }

void read_answer() {
  print_string(string_from_text(INPUT_PROMPT), 0);
  input_variable_types[1] = TYPE_SINGLE;
  input_variable_addresses[1] = answer;
  input_statement(ONE_VARIABLE, NEW_LINE_AFTER_INPUT);
  if (stop_request.load() != 0) request_exit();
}
}  // namespace

void input_poll_hook() {
  // No statement of this program runs inside INPUT; nothing to put back.
}

void program_routine(int32_t /*flag*/) {
  const uint32_t statement_base = temp_string_stack.count;
  const int32_t code = error_code_argument();
  answer = static_cast<float*>(variable_alloc(sizeof(float)));
  trace_line(LINE_FIRST_PRINT);
  do {
    print_line(FIRST_TEXT);
  } while (statement_end(statement_base, LINE_FIRST_PRINT));
  if (!raise_at_start()) {
    trace_line(LINE_GO);
    do {
      read_answer();
    } while (statement_end(statement_base, LINE_GO));
  }
  if (count_for_ever()) {
    trace_line(LINE_COUNT);
    char number[NUMBER_TEXT];
    for (uint32_t n = 1;; ++n) {
      std::snprintf(number, sizeof number, "%u", n);
      do {
        print_line(number);
      } while (statement_end(statement_base, LINE_COUNT));
    }
  }
  trace_line(LINE_ERROR);
  do {
    raise_error(code);
  } while (statement_end(statement_base, LINE_ERROR));
  trace_line(LINE_SECOND_PRINT);
  do {
    print_line(SECOND_TEXT);
  } while (statement_end(statement_base, LINE_SECOND_PRINT));
  trace_line(LINE_INPUT);
  do {
    read_answer();
  } while (statement_end(statement_base, LINE_INPUT));
  trace_line(LINE_END);
  if (event_pending.load() != 0) check_events(LINE_END, 0, nullptr);
  exit_now = 1;
  request_exit();
}

namespace {
std::atomic<int> fault_divisor{0};

__attribute__((no_sanitize("undefined"))) void on_fault_request(int) {
  // A handler may run with other signals blocked (ThreadSanitizer runs a
  // deferred one so); a fault with SIGFPE blocked would kill the process
  // without its handler.
  sigset_t fault_signal;
  sigemptyset(&fault_signal);
  sigaddset(&fault_signal, SIGFPE);
  pthread_sigmask(SIG_UNBLOCK, &fault_signal, nullptr);
  volatile int numerator = 1;
  volatile int quotient = numerator / fault_divisor.load();
  static_cast<void>(quotient);
}

void on_float_exception(int, siginfo_t* info, void*) {
  raise_error_from_signal(ERROR_DIVISION_BY_ZERO, info != nullptr && info->si_code > 0);
}

void install_fault_handlers() {
  struct sigaction fault {};
  fault.sa_sigaction = on_float_exception;
  fault.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&fault.sa_mask);
  sigaction(SIGFPE, &fault, nullptr);
  struct sigaction request {};
  request.sa_handler = on_fault_request;
  request.sa_flags = SA_RESTART;
  sigemptyset(&request.sa_mask);
  sigaction(SIGUSR1, &request, nullptr);
}
}  // namespace

int main(int argc, char** argv) {
  install_fault_handlers();
  return start_runtime(argc, argv, {program_routine, input_poll_hook});
}
