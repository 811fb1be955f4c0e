// A fault while the window is being made (under start-up's fault guard), met
// at the program's first choice of a GLX configuration (glx_fault_shim):
// - a SIGSEGV sent by another process is not swallowed: it ends the process
//   as that signal does;
// - a real fault with the X server still there ends the process as a fault;
// - a real fault just after the server was killed, before any connection of
//   the program may have seen the hang-up, ends it as a lost server: code 1
//   and its one line.
// Nothing of the program's process group is left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <ostream>
#include <string>

#include "runtime/platform/platform.h"
#include "tests/support/program_on_x.h"
#include "tests/support/x_session.h"

namespace {

constexpr int POLL_MS = 10;
constexpr char ENV_PATH[] = "/usr/bin/env";
constexpr char SANITIZER_PRELOAD[] = "ASAN_OPTIONS=verify_asan_link_order=0";
constexpr char LOST_SERVER_LINE[] = "counting: lost the connection to the X server\n";
constexpr int NO_SIGNAL = 0;

struct fault_case {
  const char* name;      // GLX_FAULT's value
  int end_signal;        // the signal that ends the process, or NO_SIGNAL
  int code;              // its exit code, without a signal
  const char* errors;    // all of its standard error
};

void PrintTo(const fault_case& c, std::ostream* os) { *os << c.name; }

const fault_case CASES[] = {
    {"sent", SIGSEGV, 0, ""},
    {"real", SIGSEGV, 0, ""},
    {"server_gone", NO_SIGNAL, 1, LOST_SERVER_LINE},
};

class WindowCreationFaultTest : public program_on_x<::testing::TestWithParam<fault_case>> {
 protected:
  void SetUp() override {
    read_errors = true;
    has_window = false;
    start_server();
  }
};

TEST_P(WindowCreationFaultTest, EndsAsTheFaultOrTheLostServerDoes) {
  if (!started()) return;
  const fault_case& c = GetParam();
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  if (c.end_signal != NO_SIGNAL) GTEST_SKIP() << "the sanitizer takes SIGSEGV itself and ends with its own code";
#endif
  executable = ENV_PATH;
  program_arguments = {std::string("LD_PRELOAD=") + GLX_FAULT_SHIM, std::string("GLX_FAULT=") + c.name,
                       "GLX_FAULT_SERVER=" + std::to_string(session.server), SANITIZER_PRELOAD,
                       COUNTING_EXECUTABLE};
  start_program();
  const int status = wait_for_exit(program, END_WAIT_MS);
  const std::string errors = read_without_waiting(error_output);
  // The shim killed the server: the session's own connection is dead too.
  if (std::string(c.name) == "server_gone") kill_x_server(session);
  ASSERT_NE(status, -1) << "still running; standard error: " << errors;
  if (c.end_signal != NO_SIGNAL) {
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with code " << WEXITSTATUS(status) << "; standard error: " << errors;
    EXPECT_EQ(WTERMSIG(status), c.end_signal);
  } else {
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "; standard error: " << errors;
    EXPECT_EQ(WEXITSTATUS(status), c.code);
  }
  EXPECT_EQ(errors, c.errors);
  // The leader went by a signal: what it leaves is reaped by others, soon.
  const int64_t deadline = clock_ms() + END_WAIT_MS;
  while (!process_group_gone(program) && clock_ms() < deadline) sleep_ms(POLL_MS);
  EXPECT_TRUE(process_group_gone(program)) << "a process of the program's group is still running";
  program = -1;
}

INSTANTIATE_TEST_SUITE_P(Faults, WindowCreationFaultTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<fault_case>& info) { return std::string(info.param.name); });

}  // namespace
