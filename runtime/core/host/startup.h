// Process start-up.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/strings/string_store.h"

constexpr size_t PROGRAM_PATH_BUFFER = 65536;

// The arguments after the program name joined with single spaces.
extern string_descriptor* command_line_string;

// What a program gives the runtime: its thread's entry and the hook INPUT
// calls after every key poll. Any program links against the runtime once and
// hands these to start_runtime.
struct program_entry_points {
  void (*routine)(int32_t flag);  // never returns (the program ends in request_exit)
  void (*input_poll)();
};
// The program being run (set by start_runtime).
extern program_entry_points hosted_program;

// The process entry: prepares the stores, starts the threads, then serves
// the window. Does not return.
int start_runtime(int argc, char** argv, const program_entry_points& program);

// Every layer's own reset, from the bottom: the base (shared words, traps,
// variable pool, low memory, input devices), the string store, the fonts,
// the text screen (no screen yet), the display and the keyboard. Start-up
// begins with it; the tests put the runtime back with it.
void reset_runtime_layers();

// Steps before any thread exists: every layer reset, working directory,
// command line, time base, the keys found down, the default screen.
void prepare_runtime(int argc, char** argv);

// Starts program_thread, timer_thread and main_loop_thread in that order.
void start_worker_threads();

// Cuts a program path to its folder: at the last '\' or '/' (removed), or just
// after the last ':'; a path without any stays whole.
void program_folder(char* path);

// A permanent string of argv[1..argc-1] joined with single spaces.
string_descriptor* join_arguments(int argc, char** argv);
