// The counting program: asks how many to loop and prints 1 up to that number.
#pragma once
#include <cstdint>

#include "runtime/strings/string_store.h"

// Program thread entry; never returns (the program ends in request_exit).
[[noreturn]] void program_routine(int32_t flag);
// Called by INPUT after every key poll: puts back what a statement may have
// taken from the variable pool and the low string area.
void input_poll_hook();

// The program's variables (single precision, in the variable pool).
extern float* loop_count;
extern float* loop_value;

// Source line numbers of the statements, as error messages show them.
constexpr int32_t LINE_LOOP_HEAD = 1;
constexpr int32_t LINE_PROMPT = 2;
constexpr int32_t LINE_READ_COUNT = 3;
constexpr int32_t LINE_END_ON_ZERO = 4;
constexpr int32_t LINE_COUNTING_LOOP = 6;
constexpr int32_t LINE_PRINT_NUMBER = 7;

// Makes SIGFPE critical error 11 ("Division by zero"): a sent signal is
// recorded for the main loop to show; a fault is shown and ended by the
// faulting thread itself (raise_error_from_signal).
void install_float_exception_handler();

// True when the command line ends with a hand-over tag and file name.
bool chain_resume_tag_present(const string_descriptor* command_line);
// Looks for a hand-over from a previous program.
void chain_resume_check();
