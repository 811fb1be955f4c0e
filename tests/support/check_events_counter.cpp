#include "tests/support/check_events_counter.h"

std::atomic<int> check_events_calls{0};

// void check_events(int, int, const char*) under the C++ name mangling.
extern "C" void __real__Z12check_eventsiiPKc(int line, int include_line, const char* include_file);

extern "C" void __wrap__Z12check_eventsiiPKc(int line, int include_line, const char* include_file) {
  ++check_events_calls;
  __real__Z12check_eventsiiPKc(line, include_line, include_file);
}
