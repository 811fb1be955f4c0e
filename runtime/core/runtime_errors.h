// Numbered runtime errors, statement-boundary checks and the dialogs.
#pragma once
#include <cstdint>

#include "runtime/platform/platform.h"

// Critical error numbers raised by the runtime's stores.
constexpr int32_t ERROR_ILLEGAL_FUNCTION_CALL = 5;
constexpr int32_t ERROR_DIVISION_BY_ZERO = 11;
constexpr int32_t ERROR_INVALID_HANDLE = 258;
constexpr int32_t CRITICAL_TIMER_TABLE = 257;
constexpr int32_t CRITICAL_IMAGE_TABLE = 502;
constexpr int32_t CRITICAL_IMAGE_FREE_STACK = 503;
constexpr int32_t CRITICAL_VARIABLE_POOL = 504;
// No room for emulated_low_memory itself: the nearest of its own numbers.
constexpr int32_t CRITICAL_LOW_MEMORY = 506;
constexpr int32_t CRITICAL_DESCRIPTOR_FREE_STACK = 508;
constexpr int32_t CRITICAL_LOW_STRING_LIST = 509;
constexpr int32_t CRITICAL_STRING_HEAP_LIST = 510;
constexpr int32_t CRITICAL_TEMP_STRING_STACK = 511;
constexpr int32_t CRITICAL_STRING_HEAP = 512;
constexpr int32_t CRITICAL_LOW_STRING_AREA = 513;
constexpr int32_t CRITICAL_LOW_STRING_RECORD = 514;
constexpr int32_t CRITICAL_FIXED_VIEW_RECORD = 515;
constexpr int32_t CRITICAL_INPUT_SNAPSHOT = 516;
constexpr int32_t CRITICAL_INPUT_WORKING_COPY = 517;

// The message-box styles and answers (MB_*, ID*) are the platform's.

extern int32_t error_line;
extern int32_t error_include_line;
extern const char* error_include_file;
extern int32_t resume_request;

// Records an error for the next statement boundary; critical errors show
// their box and end the process at once. Callable from any thread.
void raise_error(int32_t code);

// raise_error for a signal handler. A signal sent by a process (fault
// false): only records the code (the first one wins) and asks for a boundary
// check; the main loop shows the box and ends the process
// (raise_signalled_error), and the program is held meanwhile. A processor
// fault (fault set), whose instruction would run again on return: the
// faulting thread never returns to it and may hold any lock, so it ends the
// process itself: it takes the end, shows the critical box through the box
// process (or writes its line) and ends with code 0, or is held when another
// thread took the end first. Async-signal-safe.
void raise_error_from_signal(int32_t code, bool fault);
// Raises the error a signal handler recorded, if any (main-loop thread).
void raise_signalled_error();

// The statement-boundary check (program thread only).
void check_events(int32_t line, int32_t include_line, const char* include_file);
// A wait of the program thread outside a statement boundary (INPUT's wait
// for a key) while paused: held as at a boundary, program_holds odd, so the
// held picture is the page as it is now. Returns when the pause ends or the
// program stops; at once when neither pause nor stop is asked for.
void hold_while_paused();
// Called first by every check_events with its arguments; none (the default):
// nothing is called. Tests count the checks a program makes through it.
using check_events_observer = void (*)(int32_t line, int32_t include_line, const char* include_file);
extern check_events_observer check_events_hook;
void process_error();
void event_dispatch();

// Message of an ordinary or memory-block error ("Unprintable error" if none).
const char* error_message(uint32_t code);

// Critical errors: true and the title and text when code is one of them.
bool critical_error_text(int32_t code, const char** title, const char** text);

// "Alert" boxes for internal failures of the display.
void alert_text(const char* text);
void alert_number(int32_t n);
