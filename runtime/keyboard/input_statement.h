// INPUT: reads values typed on an edited line into the program's variables.
#pragma once
#include <cstdint>

constexpr int32_t INPUT_MAX_VARIABLES = 256;
constexpr int32_t INPUT_MAX_LENGTH = 255;
constexpr uint32_t INPUT_POLL_MS = 10;

// Slot 0 is not used; the caller fills slots 1..count.
extern uint32_t input_variable_types[INPUT_MAX_VARIABLES + 1];
extern void* input_variable_addresses[INPUT_MAX_VARIABLES + 1];

// Program thread. The caller has printed its prompt; newline 1 moves to the
// next line when the input ends. Returns early when stop_request is set.
void input_statement(int32_t count, uint8_t newline);
// Set: input_statement hands its whole work to it instead (tests answer
// INPUT from a script); none, the default: the editor runs.
using input_statement_function = void (*)(int32_t count, uint8_t newline);
extern input_statement_function input_statement_hook;

// The wait before each key poll: sleep_ms(INPUT_POLL_MS) unless replaced
// (tests and the fuzzer run the editor without waiting).
using input_poll_sleep_function = void (*)(uint32_t ms);
extern input_poll_sleep_function input_poll_sleep_hook;

// The program's input_poll_hook, called after every key poll with
// events_held set; the host sets it from the program's entry points. None:
// nothing is called.
extern void (*program_input_poll)();

// Clears slots 1..count as INPUT does on entry.
void input_clear_variables(int32_t count);
