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

// Every input_statement takes the script (through input_statement_hook)
// until reset_runtime puts the editor back.
void script_input(const scripted_answer* answers, int count);
extern std::atomic<int> scripted_input_calls;
