// Runs the real executable and ends it the way a user would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "runtime/platform/platform.h"
#include "tests/support/child_process.h"
#include "tests/support/x_session.h"

namespace {

// The program with two arguments, started from the working directory.
pid_t start_program(const x_session& session, const char* working_directory) {
  child_setup setup;
  setup.words = {COUNTING_EXECUTABLE, "some", "arguments"};
  setup.environment = test_environment(session.display_name, empty_program_path());
  setup.working_directory = working_directory;
  return start_child(setup);
}

// Gives an empty string when the link can't be read. readlink writes no terminating zero, so the
// text is built from the length it returns.
std::string link_target(const std::string& link) {
  char buffer[PATH_MAX] = {};
  const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

TEST(ProcessEnd, TerminationRequestTakesTheExitPathWithCodeZero) {
  x_session session;
  if (!start_x_session(session)) GTEST_SKIP() << "Xvfb is not available";
  for (int signal_number : {SIGTERM, SIGINT}) {
    // Started in "/" so that the working directory check below can pass only if the program itself
    // moved, unless its folder is "/".
    const pid_t pid = start_program(session, "/");
    ASSERT_GT(pid, 0);
    // Its window is up: start-up is over.
    const Window window = find_window(session, "Untitled", WINDOW_WAIT_MS);
    int status = 0;
    // Killed before the assertion, because a failed ASSERT returns from the test at once and would
    // leave the program running.
    if (window == 0) kill_process_group(pid);
    ASSERT_NE(window, 0u) << "no window titled Untitled";
    // With WNOHANG, 0 means the child exists and has not ended; its pid would mean it already had.
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the program ended on its own";

    // Start-up moved the working directory to the program's folder.
    std::string folder = link_target("/proc/" + std::to_string(pid) + "/exe");
    // Cuts the file name and its slash: "/a/b/counting" becomes "/a/b".
    folder.resize(folder.rfind('/'));
    EXPECT_EQ(link_target("/proc/" + std::to_string(pid) + "/cwd"), folder);

    ASSERT_EQ(kill(pid, signal_number), 0);
    status = wait_for_exit(pid, END_WAIT_MS);
    if (status == -1) {
      kill_process_group(pid);
      FAIL() << "the program did not end after signal " << signal_number;
    }
    // False if the signal's default action killed the process, so a program that doesn't handle
    // the signal fails here. The exit code has meaning only after this check.
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  stop_x_session(session);
}

}  // namespace
