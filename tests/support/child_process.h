// Every program the end-to-end tests start (the program under test, the test
// programs, the X servers, the desktops) is started here, with only the
// environment the harness chose: whatever the machine or the shell that ran
// the tests has set, the program sees the same variables and finds on PATH
// only what the test put there. Each dies with the test process
// (parent-death signal), starts with SIGINT and SIGQUIT at their defaults
// and no signal blocked, as from a terminal.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// The folder the build made for programs under test to search: it holds
// nothing, so the counting program and the test programs find no tool on
// PATH unless a test puts a folder of its own in front (program_path_with).
std::string empty_program_path();
// PATH made of the folders `first` (tried in order) and then the empty folder.
std::string program_path_with(const std::vector<std::string>& first);
// The absolute path of the tool on this test process's own PATH; "" none.
std::string tool_path(const std::string& name);
// PATH for a server or desktop process: the folder its executable was found
// in, then the system's folders (/usr/bin, /bin).
std::string system_tool_path(const std::string& executable);

// The whole environment a started program sees: DISPLAY (unless
// display_name is empty), PATH, and the variables that only steer the
// sanitizers and the dynamic linker, passed on as they are (ASAN_OPTIONS,
// TSAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS, their symbolizer's path,
// LD_LIBRARY_PATH). "NAME=value" each.
std::vector<std::string> test_environment(const std::string& display_name, const std::string& path);

struct child_setup {
  std::vector<std::string> words;        // argv; words[0] is the executable's absolute path
  std::vector<std::string> environment;  // the whole environment, "NAME=value" each
  int output_fd = -1;                    // standard output; -1: the test's own
  int error_fd = -1;                     // standard error; -1: the test's own
  bool quiet_input = false;              // standard input from /dev/null
  int extra_fd = -1;                     // passed on as descriptor 3 (e.g. for -displayfd 3)
  std::string working_directory;         // "" keeps the test's
  bool own_group = true;                 // leads a process group of its own
  bool as_user = false;                  // runs as uid and gid, with no supplementary groups
  uid_t uid = 0;
  gid_t gid = 0;
};

// Forks and executes the setup; the child's pid or -1. What the child runs
// is prepared before the fork, so the child only calls what is safe there.
pid_t start_child(const child_setup& setup);

// True when a signal to `leader` (or to its group) reaches only what the
// test started: the leader is this process's child not yet reaped, or no
// process holds its number now (it was reaped; a process of its group that
// lives on keeps the number from being taken). False when another process
// has the number since: this machine reuses process numbers within minutes,
// and a stale kill would end somebody else's server or program.
bool signal_reaches_only_ours(pid_t leader);

// Asks the process (and its group, when it leads one) to end by SIGTERM,
// kills what is left by SIGKILL after wait_ms, and reaps the process: a
// server that ignores or loses the SIGTERM cannot hold a test run. The
// process's wait status, or -1 when it was not this process's child.
int stop_child(pid_t pid, bool whole_group, int wait_ms);
