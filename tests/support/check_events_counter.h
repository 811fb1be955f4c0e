// Counts calls of check_events made from other translation units (the test
// binary is linked with --wrap for it).
#pragma once
#include <atomic>

extern std::atomic<int> check_events_calls;
