// Raising errors, the statement-boundary check and the error boxes.
#include "runtime/core/runtime_errors.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/core/runtime_flags.h"
#include "runtime/core/termination.h"
#include "runtime/platform/platform.h"

int32_t error_line = 0;
int32_t error_include_line = 0;
const char* error_include_file = nullptr;
int32_t resume_request = 0;

namespace {
constexpr uint32_t FIRST_MEMORY_ERROR = 300;
constexpr uint32_t LAST_MEMORY_ERROR = 313;
constexpr uint32_t PAUSE_POLL_MS = 10;
constexpr int32_t ALERT_NUMBER_BUFFER = 100;
constexpr int EXIT_CODE = 0;

// Formats into a heap buffer measured by a first pass; ends the process
// without a message when the buffer cannot be had.
template <typename... Args>
char* format_or_end(const char* format, Args... args) {
  const int length = std::snprintf(nullptr, 0, format, args...);
  if (length < 0) end_process(EXIT_CODE);
  char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (buffer == nullptr) end_process(EXIT_CODE);
  std::snprintf(buffer, static_cast<size_t>(length) + 1, format, args...);
  return buffer;
}

// A critical error's end: its box, then code 0 (a box that went with the X
// server ends the process as a lost server instead, inside message_box).
// Takes no mutex and allocates nothing when the box goes to the box process,
// so a thread stopped by a processor fault can run it from its signal handler
// whatever locks it holds.
[[noreturn]] void end_for_critical_error(const char* title, const char* text, uint32_t style, bool in_signal_handler) {
  process_end end;
  end.code = EXIT_CODE;
  end.box_caption = title;
  end.box_text = text;
  end.box_style = style;
  end.in_signal_handler = in_signal_handler;
  end_process(end);
}

// The faults that can stop a thread inside the fault's own end (the box
// path): each comes back to the same thread while it ends.
constexpr int END_PATH_FAULTS[] = {SIGFPE, SIGSEGV, SIGBUS, SIGILL};

// The fault's end on the thread it stopped: how deep in it the thread is
// (a fault inside the box path comes back here), and the box it shows.
thread_local volatile sig_atomic_t fault_end_depth = 0;
const char* fault_title = nullptr;
const char* fault_text = nullptr;

// A fault inside the fault's own end, on the thread that ends the process:
// its box becomes its line, and a fault inside that ends with the code alone.
// On any other thread the process is ending already: the thread is held.
void on_fault_in_fault_end(int) {
  fault_end_depth = fault_end_depth + 1;
  hold_if_end_taken_elsewhere();
  if (fault_end_depth > 2) _exit(EXIT_CODE);
  process_end end;
  end.code = EXIT_CODE;
  end.box_caption = fault_title;
  end.box_text = fault_text;
  end.box_as_line = true;
  end.in_signal_handler = true;
  end_process(end);
}

// Before the fault's box: a second fault on this thread (the box path's)
// must reach a handler, not kill the process with no word. The faults are
// let through on this thread, and the ones without a handler of their own
// get on_fault_in_fault_end for the rest of the process's life.
void let_faults_into_the_fault_end() {
  struct sigaction action {};
  action.sa_handler = on_fault_in_fault_end;
  action.sa_flags = SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigset_t faults;
  sigemptyset(&faults);
  for (const int fault : END_PATH_FAULTS) {
    sigaddset(&faults, fault);
    if (fault != SIGFPE) sigaction(fault, &action, nullptr);
  }
  pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
}
}  // namespace

void raise_error(int32_t code) {
  const char* title = nullptr;
  const char* text = nullptr;
  if (critical_error_text(code, &title, &text)) end_for_critical_error(title, text, MB_SYSTEMMODAL | MB_OK, false);
  if (code <= 0) code = ERROR_ILLEGAL_FUNCTION_CALL;
  // The first error of a statement wins: one compare-exchange, so that of two
  // threads raising at once exactly one stores its code.
  uint32_t none = 0;
  if (!pending_error.compare_exchange_strong(none, static_cast<uint32_t>(code))) return;
  event_pending = 1;
}

void raise_error_from_signal(int32_t code, bool fault) {
  event_pending = 1;  // the program holds at its next boundary
  if (!fault) {
    int32_t none = 0;
    signalled_error.compare_exchange_strong(none, code);
    return;
  }
  // The faulting thread can never go back to its instruction, and it may
  // hold any lock (the main loop's, the keys', the frames', the box
  // socket's): nobody else can be relied on to end the process, so it does.
  const char* title = nullptr;
  const char* text = nullptr;
  const bool critical = critical_error_text(code, &title, &text);
  // A fault inside this thread's own fault end (its box path).
  if (fault_end_depth > 0) on_fault_in_fault_end(SIGFPE);
  fault_end_depth = 1;
  hold_if_end_taken_elsewhere();
  if (critical) {
    fault_title = title;
    fault_text = text;
    let_faults_into_the_fault_end();
    end_for_critical_error(title, text, MB_SYSTEMMODAL | MB_OK, true);
  }
  int32_t none = 0;
  signalled_error.compare_exchange_strong(none, code);
  for (;;) pause();  // the main loop shows it and ends the process
}

void raise_signalled_error() {
  const int32_t code = signalled_error.load();
  if (code != 0) raise_error(code);
}

check_events_observer check_events_hook = nullptr;

void hold_while_paused() {
  if (pause_request.load() == 0 || stop_request.load() != 0) return;
  // Odd: the page stands still from here, for the builder's next pass.
  program_holds.fetch_add(1);
  while (pause_request.load() != 0 && stop_request.load() == 0) sleep_ms(PAUSE_POLL_MS);
  program_holds.fetch_add(1);
}

void check_events(int32_t line, int32_t include_line, const char* include_file) {
  if (check_events_hook != nullptr) check_events_hook(line, include_line, include_file);
  if (events_held.load() != 0) return;
  event_pending = 0;
  retry_statement = 0;
  // A signalled critical error, or an end another thread has taken, holds the
  // program too: the process ends without running another statement.
  bool held = false;
  while (pause_request.load() != 0 || stop_request.load() != 0 || signalled_error.load() != 0 ||
         process_end_taken_elsewhere()) {
    // Odd: the page stands still from here, for the builder's next pass.
    if (!held) program_holds.fetch_add(1);
    held = true;
    hold_if_end_taken_elsewhere();
    if (stop_request.load() != 0) request_exit();
    sleep_ms(PAUSE_POLL_MS);
  }
  if (held) program_holds.fetch_add(1);
  if (pending_error.load() != 0) {
    error_line = line;
    error_include_line = include_line;
    error_include_file = include_file;
    process_error();
    if (resume_request != 0) {
      resume_request = 0;
      retry_statement = 1;
    }
    return;
  }
  event_dispatch();
}

void process_error() {
  const uint32_t code = pending_error.load();
  const bool memory = code >= FIRST_MEMORY_ERROR && code <= LAST_MEMORY_ERROR;
  const bool included = error_include_line != 0;
  const unsigned shown_line = static_cast<unsigned>(included ? error_include_line : error_line);
  const char* module = included ? (error_include_file != nullptr ? error_include_file : "") : "main module";
  char* text = format_or_end("Line: %u (in %s)\n%s%s", shown_line, module, error_message(code),
                             memory ? "" : "\nContinue?");
  char* title = format_or_end("%s%u", memory ? "Critical Error #" : "Unhandled Error #", code);
  if (memory) end_for_critical_error(title, text, MB_OK, false);
  const int answer = message_box(text, title, MB_SYSTEMMODAL | MB_YESNO);
  std::free(text);
  std::free(title);
  // An end decided, or a stop asked for, while the box was open: no
  // statement runs after the answer.
  stop_if_asked_before_answer();
  if (answer == IDNO || answer == IDOK) {
    exit_now = 1;
    request_exit();
  }
  pending_error = 0;  // Yes, or no box could be shown: go on with the next statement
}

// This program arms no event traps, so there is never a handler to run.
void event_dispatch() {}

void alert_text(const char* text) { message_box(text, "Alert", MB_OK); }

void alert_number(int32_t n) {
  char buffer[ALERT_NUMBER_BUFFER] = {};
  std::snprintf(buffer, sizeof buffer, "%d", n);
  alert_text(buffer);
}
