// The X server killed while the program starts (in the first 100 ms, while
// it connects and makes its window): the process ends by itself with code 1
// and one line, the lost-server line (or, when it never reached the server,
// the line saying it could not open the display), never by a signal, and
// nothing of its group is left. Each delay runs once; --gtest_repeat gives
// more (bench/startup_loss.sh), each repeat at other points in its step.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <random>
#include <string>

#include "runtime/platform/platform.h"
#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"

namespace {

constexpr int END_WAIT_MS = 5000 * SANITIZER_SLOWDOWN;
constexpr int DELAY_STEP_MS = 20;  // delays 0-19, 20-39, ... 80-99 ms
constexpr int DELAY_STEPS = 5;
constexpr char LOST_SERVER_LINE[] = "lost the connection to the X server";
constexpr char NO_SERVER_LINE[] = "failed to open display";

class StartupLossTest : public program_on_x<::testing::TestWithParam<int>> {
 protected:
  void SetUp() override {
    read_errors = true;
    has_window = false;
    needs_xdotool = false;
    start_server();
  }
};

TEST_P(StartupLossTest, EndsWithTheLostServerLineAndCodeOne) {
  if (!started()) return;
  std::random_device entropy;
  const int delay_ms = GetParam() * DELAY_STEP_MS + static_cast<int>(entropy() % DELAY_STEP_MS);
  start_program();
  if (delay_ms > 0) sleep_ms(static_cast<uint32_t>(delay_ms));
  kill_x_server(session);
  const int status = wait_for_exit(program, END_WAIT_MS);
  const std::string errors = read_without_waiting(error_output);
  SCOPED_TRACE("server killed " + std::to_string(delay_ms) + " ms after launch; standard error: " + errors);
  ASSERT_NE(status, -1) << "still running";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(process_group_gone(program)) << "a process of the program's group is still running";
  EXPECT_TRUE(!errors.empty() && errors.find('\n') == errors.size() - 1) << "not exactly one line";
  EXPECT_TRUE(errors.find(LOST_SERVER_LINE) != std::string::npos || errors.find(NO_SERVER_LINE) != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Delays, StartupLossTest, ::testing::Range(0, DELAY_STEPS),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "killed_after_" + std::to_string(info.param * DELAY_STEP_MS) + "_to_" +
                                  std::to_string(info.param * DELAY_STEP_MS + DELAY_STEP_MS - 1) + "_ms";
                         });

}  // namespace
