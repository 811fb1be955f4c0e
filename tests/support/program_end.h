// Checks of how a program started by the end-to-end tests ended.
#pragma once
#include <sys/types.h>

// Waits up to wait_ms for the program (a process group leader) to end, then
// checks that it exited (no signal) with the code, that nothing of its group
// is left (within wait_ms more), and that its standard error (error_fd, read
// without waiting) is the one line holding error_line, or empty when
// error_line is null.
void expect_end(pid_t program, int error_fd, int wait_ms, int code, const char* error_line);
