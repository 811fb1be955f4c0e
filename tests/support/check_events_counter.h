// Counts the statement-boundary checks a program makes, through
// check_events_hook.
#pragma once
#include <atomic>

extern std::atomic<int> check_events_calls;

// Zeroes the count and counts every check_events until reset_runtime.
void count_check_events();
