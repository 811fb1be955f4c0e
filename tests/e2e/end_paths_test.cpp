// Every way the user can end the program ends the process with code 0 and
// leaves nothing running. bench/end_paths.sh repeats these 200 times.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/expected_screen.h"
#include "tests/support/program_states.h"
#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"

namespace {

// Runs the program on an X server once for each way of ending it and puts every run through the
// same checks. The fixture first brings the program to its prompt, and the switch in the test then
// types an answer, presses a key or sends a window close. The two cases that close during the
// count first start it from that prompt. All paths meet at one wait, which must see a normal exit
// in time before the process group is examined.
constexpr int END_WAIT_MS = 3000 * SANITIZER_SLOWDOWN;
const std::vector<std::string> PROMPT = {"how many to loop", "? "};

enum class ending { answer_zero, empty_answer, close_at_prompt, ctrl_break, close_counting, close_paused };

struct end_case {
  const char* name;
  ending how;
};

class EndPathsTest : public program_on_x<::testing::TestWithParam<end_case>> {
 protected:
  void SetUp() override {
    program_on_x::SetUp();
    if (!started()) return;
    std::string difference;
    ASSERT_TRUE(window_shows(session, window, PROMPT, 3, 2, STATE_WAIT_MS, &difference)) << "no prompt: " << difference;
  }
  // A failed assertion here returns from this helper only, so the caller still carries out its
  // next step.
  void type(const std::string& arguments) { ASSERT_TRUE(type_keys(session, window, arguments)) << arguments; }
  // Starts the endless count and waits until it shows.
  void count_for_ever() {
    type("type 16777218");
    type("key Return");
    ASSERT_GT(wait_for_count(session, window).width, 0) << "the count did not show";
  }
};

TEST_P(EndPathsTest, EndsWithCodeZeroAndLeavesNothingRunning) {
  switch (GetParam().how) {
    case ending::answer_zero:
      type("type 0");
      type("key Return");
      break;
    case ending::empty_answer:
      type("key Return");
      break;
    case ending::close_at_prompt:
      send_delete_window(session, window);
      break;
    case ending::ctrl_break:
      type("key ctrl+Pause");
      break;
    case ending::close_counting:
      count_for_ever();
      send_delete_window(session, window);
      break;
    case ending::close_paused: {
      count_for_ever();
      // Looked up before the pause because the wait below watches this one thread.
      const std::string program_thread = thread_named(program, "program");
      ASSERT_FALSE(program_thread.empty()) << "no thread named program";
      type("key Pause");
      // The key press takes effect some time after it is sent. Closing without this wait could
      // reach a program still counting, which is the close_counting case again.
      ASSERT_TRUE(wait_until_thread_idle(program, program_thread)) << "the pause did not hold the program";
      send_delete_window(session, window);
      break;
    }
  }
  // The result is a raw wait status, or -1 on timeout: exit code 1 arrives as 256, so it is
  // decoded below, after death by a signal is ruled out.
  const int status = wait_for_exit(program, END_WAIT_MS);
  ASSERT_NE(status, -1) << "still running";
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The leader is reaped: anything left in its group (the box process, say)
  // outlived the program.
  EXPECT_TRUE(process_group_gone(program)) << "a process of the program's group is still running";
}

// The names become test name suffixes, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Ways, EndPathsTest,
                         ::testing::Values(end_case{"answer_zero", ending::answer_zero},
                                           end_case{"empty_answer", ending::empty_answer},
                                           end_case{"close_at_prompt", ending::close_at_prompt},
                                           end_case{"ctrl_break", ending::ctrl_break},
                                           end_case{"close_counting", ending::close_counting},
                                           end_case{"close_paused", ending::close_paused}),
                         [](const ::testing::TestParamInfo<end_case>& info) { return std::string(info.param.name); });

}  // namespace
