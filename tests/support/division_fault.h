// A real processor fault for the tests of the critical-error path: an
// integer division by zero (SIGFPE, si_code FPE_INTDIV), and the handler
// that hands it to the runtime as the program's own handler does.
#pragma once

// Divides by zero on the calling thread; never returns (the fault's handler
// ends the process or holds the thread).
[[noreturn]] void divide_by_zero();

// Installs a SIGFPE handler that raises "Division by zero" from the signal:
// a fault (si_code > 0) as a fault, a sent signal as sent.
void install_division_fault_handler();
