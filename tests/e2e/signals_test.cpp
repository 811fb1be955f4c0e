// Signals sent to the running program: SIGFPE shows "Division by zero" and
// ends the process after OK; SIGHUP (the terminal closed) ends it like the
// close button. Each at the prompt and while counting; code 0 and nothing of
// the process group left. bench/float_exception.sh repeats the SIGFPE cases.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/expected_screen.h"
#include "tests/support/program_states.h"
#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"

namespace {

constexpr int BOX_WAIT_MS = 10000 * SANITIZER_SLOWDOWN;
constexpr int END_WAIT_MS = 3000 * SANITIZER_SLOWDOWN;
const std::vector<std::string> PROMPT = {"how many to loop", "? "};

struct signal_case {
  const char* name;
  int signal_number;
  bool counting;  // sent while the program counts, else at the prompt
};

const signal_case CASES[] = {
    {"fpe_at_prompt", SIGFPE, false},
    {"fpe_counting", SIGFPE, true},
    {"hup_at_prompt", SIGHUP, false},
    {"hup_counting", SIGHUP, true},
};

void PrintTo(const signal_case& c, std::ostream* os) { *os << c.name; }

class SignalsTest : public program_on_x<::testing::TestWithParam<signal_case>> {
 protected:
  void SetUp() override {
    if (!x_tools_available()) GTEST_SKIP() << "needs xdotool and xwininfo";
    program_on_x::SetUp();
    if (!started()) return;
    std::string difference;
    ASSERT_TRUE(window_shows(session, window, PROMPT, 3, 2, STATE_WAIT_MS, &difference)) << "no prompt: " << difference;
  }
};

TEST_P(SignalsTest, EndTheProgramInOrderWithCodeZero) {
  const signal_case& c = GetParam();
  if (c.counting) {
    ASSERT_TRUE(type_keys(session, window, "type 16777218"));
    ASSERT_TRUE(type_keys(session, window, "key Return"));
    ASSERT_GT(wait_for_count(session, window).width, 0) << "the count did not show";
  }
  ASSERT_EQ(kill(program, c.signal_number), 0);
  if (c.signal_number == SIGFPE) {
    const Window box = find_window_in_tree(session, "Critical Error", BOX_WAIT_MS);
    ASSERT_NE(box, 0u) << "no box titled Critical Error";
    ASSERT_EQ(wait_for_exit(program, 0), -1) << "the process ended before the box was answered";
    ASSERT_TRUE(type_keys(session, box, "key Return"));
  }
  const int status = wait_for_exit(program, END_WAIT_MS);
  ASSERT_NE(status, -1) << "still running";
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(process_group_gone(program)) << "a process of the program's group is still running";
}

INSTANTIATE_TEST_SUITE_P(Sent, SignalsTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<signal_case>& info) { return std::string(info.param.name); });

}  // namespace
