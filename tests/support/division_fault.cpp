#include "tests/support/division_fault.h"

#include <signal.h>

#include <atomic>
#include <cstdlib>

#include "runtime/core/runtime_errors.h"

namespace {
std::atomic<int> divisor{0};

void on_float_exception(int, siginfo_t* info, void*) {
  raise_error_from_signal(ERROR_DIVISION_BY_ZERO, info != nullptr && info->si_code > 0);
}
}  // namespace

// A real fault: the undefined-behaviour sanitizer would stop at it first.
__attribute__((no_sanitize("undefined"))) void divide_by_zero() {
  volatile int numerator = 1;
  volatile int quotient = numerator / divisor.load();
  (void)quotient;
  std::_Exit(4);  // never reached: the thread does not come back from the fault
}

void install_division_fault_handler() {
  struct sigaction action {};
  action.sa_sigaction = on_float_exception;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, nullptr);
}
