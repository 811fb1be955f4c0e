// Runs the real executable and ends it the way a user would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "runtime/platform/platform.h"
#include "tests/support/x_session.h"

namespace {

// Launches the program from "/" on one X session shared by both rounds, SIGTERM then SIGINT, and
// expects a normal exit with code 0 each time. Before signalling, it checks that the child still
// runs and compares its /proc links, which can be read only while it lives. Polling then reaps the
// child, after which its pid must not be signalled.
constexpr int START_WAIT_MS = 300;
constexpr int END_WAIT_MS = 5000;

pid_t start_program(const x_session& session, const char* working_directory) {
  const pid_t pid = fork();
  if (pid == 0) {
    // _exit keeps the forked child from running the test process's exit handlers or flushing its
    // copied stdio buffers.
    if (chdir(working_directory) != 0) _exit(90);
    setenv("DISPLAY", session.display_name.c_str(), 1);
    execl(COUNTING_EXECUTABLE, COUNTING_EXECUTABLE, "some", "arguments", static_cast<char*>(nullptr));
    _exit(91);
  }
  return pid;
}

// Waits up to END_WAIT_MS; the exit status, or -1 when still running.
int wait_for_end(pid_t pid) {
  // Counts only the sleeps, so 5000 / 5 gives 1000 polls and slightly more than END_WAIT_MS in
  // real time.
  for (int waited = 0; waited < END_WAIT_MS; waited += 5) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    sleep_ms(5);
  }
  return -1;
}

std::string link_target(const std::string& link) {
  char buffer[PATH_MAX] = {};
  // readlink adds no terminator, so its returned length bounds the string.
  const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

TEST(ProcessEnd, TerminationRequestTakesTheExitPathWithCodeZero) {
  x_session session;
  if (!start_x_session(session)) GTEST_SKIP() << "Xvfb is not available";
  for (int signal_number : {SIGTERM, SIGINT}) {
    const pid_t pid = start_program(session, "/");
    ASSERT_GT(pid, 0);
    sleep_ms(START_WAIT_MS);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the program ended on its own";

    // Start-up moved the working directory to the program's folder.
    std::string folder = link_target("/proc/" + std::to_string(pid) + "/exe");
    // "/a/b/prog" becomes "/a/b".
    folder.resize(folder.rfind('/'));
    EXPECT_EQ(link_target("/proc/" + std::to_string(pid) + "/cwd"), folder);

    ASSERT_EQ(kill(pid, signal_number), 0);
    status = wait_for_end(pid);
    if (status == -1) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the program did not end after signal " << signal_number;
    }
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  stop_x_session(session);
}

}  // namespace
