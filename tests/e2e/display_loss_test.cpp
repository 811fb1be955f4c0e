// The display going away under a running program, at the prompt and while it
// counts: a killed X server ends the process with code 1 and one line saying
// so; the window destroyed by another client ends it like the close button,
// with code 0 and nothing on standard error. Either way nothing is left.
// Each case runs a few times (timing varies); --gtest_repeat gives more.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

#include "runtime/platform/platform.h"
#include "tests/support/program_end.h"
#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"

namespace {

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

class DisplayLossTest : public program_on_x<::testing::TestWithParam<std::tuple<loss_case, int>>> {
 protected:
  void SetUp() override {
    read_errors = true;
    program_on_x::SetUp();
    if (!started()) return;
    sleep_ms(PROMPT_WAIT_MS);
  }
};

TEST_P(DisplayLossTest, EndsInTimeWithItsCodeAndLeavesNothing) {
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
  expect_end(program, error_output, END_WAIT_MS, c.exit_code, c.error_line);
}

INSTANTIATE_TEST_SUITE_P(Ways, DisplayLossTest, ::testing::Combine(::testing::ValuesIn(CASES), ::testing::Range(1, REPEATS + 1)),
                         [](const ::testing::TestParamInfo<std::tuple<loss_case, int>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
