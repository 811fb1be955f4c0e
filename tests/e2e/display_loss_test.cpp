// The display going away under a running program, at the prompt and while it
// counts: a killed X server ends the process with code 1 and one line saying
// so; the window destroyed by another client ends it like the close button,
// with code 0 and nothing on standard error. Either way nothing is left.
// Each case runs a few times (timing varies); --gtest_repeat gives more.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <tuple>

#include "runtime/platform/platform.h"
#include "tests/e2e/program_end.h"
#include "tests/e2e/x_session.h"

namespace {

constexpr int WINDOW_WAIT_MS = 10000 * SANITIZER_SLOWDOWN;
constexpr int PROMPT_WAIT_MS = 200 * SANITIZER_SLOWDOWN;
constexpr int COUNTING_WAIT_MS = 300 * SANITIZER_SLOWDOWN;
constexpr int END_WAIT_MS = 3000 * SANITIZER_SLOWDOWN;
constexpr int REPEATS = 3;
constexpr char ENDLESS_COUNT[] = "16777218";  // never reached in single precision
constexpr char LOST_SERVER_LINE[] = "lost the connection to the X server";

enum class loss { server_killed, window_destroyed };

struct loss_case {
  const char* name;
  loss how;
  bool counting;  // else at the prompt
  int exit_code;
  const char* error_line;  // the one line expected on standard error; null: nothing
};

const loss_case CASES[] = {
    {"server_killed_at_prompt", loss::server_killed, false, 1, LOST_SERVER_LINE},
    {"server_killed_counting", loss::server_killed, true, 1, LOST_SERVER_LINE},
    {"window_destroyed_at_prompt", loss::window_destroyed, false, 0, nullptr},
    {"window_destroyed_counting", loss::window_destroyed, true, 0, nullptr},
};

void PrintTo(const loss_case& c, std::ostream* os) { *os << c.name; }

class DisplayLoss : public ::testing::TestWithParam<std::tuple<loss_case, int>> {
 protected:
  void SetUp() override {
    if (!start_x_session(session)) GTEST_SKIP() << "Xvfb is not available";
    if (!xdotool(session, "version")) GTEST_SKIP() << "xdotool is not available";
    ASSERT_EQ(pipe2(error_pipe, O_CLOEXEC), 0);
    program = start_executable_on(session, COUNTING_EXECUTABLE, {}, -1, error_pipe[1]);
    close(error_pipe[1]);
    ASSERT_GT(program, 0);
    window = find_window(session, "Untitled", WINDOW_WAIT_MS);
    ASSERT_NE(window, 0u);
    sleep_ms(PROMPT_WAIT_MS);
  }
  void TearDown() override {
    kill_process_group(program);
    if (error_pipe[0] != -1) close(error_pipe[0]);
  }

  x_session session;
  int error_pipe[2] = {-1, -1};
  pid_t program = -1;
  Window window = 0;
};

TEST_P(DisplayLoss, EndsInTimeWithItsCodeAndLeavesNothing) {
  const loss_case& c = std::get<0>(GetParam());
  if (c.counting) {
    ASSERT_TRUE(type_keys(session, window, std::string("type ") + ENDLESS_COUNT));
    ASSERT_TRUE(type_keys(session, window, "key Return"));
    sleep_ms(COUNTING_WAIT_MS);
  }
  ASSERT_EQ(wait_for_exit(program, 0), -1) << "ended before the display went away";
  if (c.how == loss::server_killed) {
    kill_x_server(session);
  } else {
    XDestroyWindow(session.display, window);
    XSync(session.display, False);
  }
  expect_end(program, error_pipe[0], END_WAIT_MS, c.exit_code, c.error_line);
}

INSTANTIATE_TEST_SUITE_P(Ways, DisplayLoss, ::testing::Combine(::testing::ValuesIn(CASES), ::testing::Range(1, REPEATS + 1)),
                         [](const ::testing::TestParamInfo<std::tuple<loss_case, int>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
