#include "tests/support/program_end.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "tests/support/x_session.h"

void expect_end(pid_t program, int error_fd, int wait_ms, int code, const char* error_line) {
  const int status = wait_for_exit(program, wait_ms);
  const std::string errors = read_without_waiting(error_fd);
  ASSERT_NE(status, -1) << "still running " << wait_ms << " ms later; standard error: " << errors;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "; standard error: " << errors;
  EXPECT_EQ(WEXITSTATUS(status), code) << "standard error: " << errors;
  // The leader is reaped: anything left in its group outlived the program.
  // A child the program killed as it ended may be reaped by init a moment
  // after the leader, so the group is given the same budget to go.
  EXPECT_TRUE(wait_until([&] { return process_group_gone(program); }, wait_ms))
      << "a process of the program's group is still running";
  if (error_line == nullptr) {
    EXPECT_EQ(errors, "");
  } else {
    EXPECT_TRUE(!errors.empty() && errors.find('\n') == errors.size() - 1) << "not exactly one line: " << errors;
    EXPECT_NE(errors.find(error_line), std::string::npos) << errors;
  }
}
