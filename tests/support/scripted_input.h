// A stand-in INPUT service for tests: each call takes the next scripted
// answer, echoes it and stores it as INPUT would. With the script used up it
// waits, as a user who types nothing, until the runtime stops.
#pragma once
#include <atomic>
#include <cstdint>

struct scripted_answer {
  const char* text;
  int32_t raise;  // runtime error raised after storing; 0 none
};

// Calls of input_statement from other translation units take the script
// (the test binary is linked with --wrap for it) until end_input_script.
void script_input(const scripted_answer* answers, int count);
void end_input_script();
extern std::atomic<int> scripted_input_calls;
