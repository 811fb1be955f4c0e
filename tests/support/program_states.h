// The states of the counting program that end-to-end tests wait for, read
// from the window's pixels and the program's threads: the count on the
// screen, a thread held or running. Each wait ends with the state or at its
// deadline, whatever the machine's speed.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/x_session.h"

// The 80 x 25 page in a 640 x 400 picture: each cell that shows a printable
// character exactly (grey on black) gives it, any other cell (the cursor's, a
// torn one) gives '\1'.
std::vector<std::string> screen_text(const screenshot& shot);
// The median of the count's lines (rows that hold one number and nothing
// else: not the prompt's answer); -1 when there is none. The median, because
// a frame built while PRINT scrolls may tear a row.
double median_number(const screenshot& shot);
// Waits until the window shows a line of the count; that picture, or an
// empty one (width 0) at the deadline.
screenshot wait_for_count(x_session& session, Window window, int wait_ms = STATE_WAIT_MS);

// CPU time (user + system) of one thread of a process, in milliseconds; -1
// when it is gone.
int64_t thread_cpu_ms(pid_t pid, const std::string& tid);
// The id of the process's thread named `name`, waiting up to wait_ms; "" none.
std::string thread_named(pid_t pid, const std::string& name, int wait_ms = STATE_WAIT_MS);
// The thread's share of one core over the next ms milliseconds; -1 when it
// is gone.
double thread_cpu_share(pid_t pid, const std::string& tid, int ms);
// Waits until the thread uses (almost) no processor time over a whole
// sample: it is held or waits. False when it kept running to the deadline.
bool wait_until_thread_idle(pid_t pid, const std::string& tid, int wait_ms = STATE_WAIT_MS);
// Waits until the thread has used cpu_ms more of processor time than now: it
// runs, however busy the machine (a held or waiting thread uses almost none).
// False at the deadline.
bool wait_until_thread_runs(pid_t pid, const std::string& tid, int cpu_ms, int wait_ms = STATE_WAIT_MS);
