// Process start-up: stores first, then the worker threads, then the window.
#include "runtime/core/host/startup.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "runtime/core/base_reset.h"
#include "runtime/core/host/main_loop.h"
#include "runtime/core/host/software_window_startup.h"
#include "runtime/core/host/window_startup.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/core/termination.h"
#include "runtime/display/fonts/fonts.h"
#include "runtime/display/display_reset.h"
#include "runtime/keyboard/input_statement.h"
#include "runtime/keyboard/key_codes.h"
#include "runtime/platform/keyboard_state.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/x_connection.h"
#include "runtime/text_screen/image_record.h"
#include "runtime/text_screen/text_screen_reset.h"

string_descriptor* command_line_string = nullptr;
program_entry_points hosted_program = {nullptr, nullptr};

namespace {
constexpr int32_t SCREEN_MODE_TEXT = 0;
constexpr int32_t SELECT_SCREEN_MODE_PASSED = 1;
constexpr uint32_t WINDOW_WAIT_MS = 100;
// A worker thread that cannot be started is reported as exhausted memory.
constexpr int32_t CRITICAL_NO_THREAD = CRITICAL_TIMER_TABLE;

char* program_path_buffer = nullptr;  // made once

void set_working_directory() {
  if (program_path_buffer == nullptr) program_path_buffer = static_cast<char*>(std::calloc(PROGRAM_PATH_BUFFER, 1));
  if (program_path_buffer == nullptr || !executable_path(program_path_buffer, PROGRAM_PATH_BUFFER)) return;
  program_folder(program_path_buffer);
  change_directory(program_path_buffer);  // a failure leaves the directory as it was
}

// The wall clock is read with millisecond resolution, so the time base is
// exact at once and start-up does not wait for the next second.
void set_time_base() {
  clock_base_ms = static_cast<int32_t>(clock_ms());
  const int64_t since_midnight = wall_clock_ms_since_midnight();
  midnight_ms = since_midnight < 0 ? 0 : static_cast<int32_t>(since_midnight);
}

// A terminal's interrupt, its hang-up (the terminal closed) or a termination
// request ends the program the way the window's close button does.
void on_termination_signal(int) { window_close_hook(); }

// A write to a server that has gone fails with EPIPE instead of killing the
// process, so that the lost-connection path ends it with its line and code.
// Before any connection and before the box process is forked, which keeps it.
void ignore_broken_pipes() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace

void program_folder(char* path) {
  for (size_t i = std::strlen(path); i > 0; --i) {
    const char c = path[i - 1];
    if (c == '\\' || c == '/') {
      path[i - 1] = '\0';
      return;
    }
    if (c == ':') {
      path[i] = '\0';
      return;
    }
  }
}

string_descriptor* join_arguments(int argc, char** argv) {
  size_t total = 0;
  for (int i = 1; i < argc; ++i) total += std::strlen(argv[i]) + (i > 1 ? 1 : 0);
  string_descriptor* joined = string_new(static_cast<uint32_t>(total), 0);
  if (joined == nullptr) return nullptr;
  uint8_t* out = joined->data;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) *out++ = ' ';
    const size_t length = std::strlen(argv[i]);
    std::memcpy(out, argv[i], length);
    out += length;
  }
  return joined;
}

void reset_runtime_layers() {
  base_reset();
  string_store_init();
  fonts_reset();
  text_screen_reset();
  display_reset();
  keyboard_state_reset();
}

void prepare_runtime(int argc, char** argv) {
  reset_runtime_layers();
  set_working_directory();
  command_line_string = join_arguments(argc, argv);
  set_time_base();
  lock_key_state keys{};
  read_lock_key_state(&keys);  // without a display every key starts released
  keyboard_startup(keys);
  select_screen(SCREEN_MODE_TEXT, 0, 0, 0, 0, SELECT_SCREEN_MODE_PASSED);
}

void start_worker_threads() {
  if (!start_thread(program_thread) || !start_thread(timer_thread)) raise_error(CRITICAL_NO_THREAD);
  main_loop_started = 1;
  if (!start_thread(main_loop_thread)) raise_error(CRITICAL_NO_THREAD);
}

int start_runtime(int argc, char** argv, const program_entry_points& program) {
  hosted_program = program;
  program_input_poll = program.input_poll;
  ignore_broken_pipes();
  take_presentation_option(&argc, argv);  // the program never sees it
  prepare_x_display(argc, argv);  // the server and its handlers, before any connection
  start_message_box_process();  // first: the process must still have one thread
  install_termination_handler(on_termination_signal);
  prepare_runtime(argc, argv);
  start_worker_threads();
  // screen_hidden is never set in this system: the window is wanted at once.
  while (screen_hidden.load() != 0) sleep_ms(WINDOW_WAIT_MS);
  run_window(argc, argv);
}
