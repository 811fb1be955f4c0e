// Counts the allocations the test binary makes through operator new between
// two calls, so a test can show that a path allocates nothing.
#pragma once
#include <cstdint>

// False in sanitizer builds, whose runtimes bring their own operator new:
// nothing is counted there.
bool allocations_can_be_counted();
void start_counting_allocations();
// The allocations since start_counting_allocations; counting stops.
int32_t stop_counting_allocations();
