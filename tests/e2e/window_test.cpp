// The real program in a real window on a private Xvfb.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "runtime/platform/platform.h"
#include "tests/support/expected_screen.h"
#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"

namespace {

// Compares grabs of the program's window with computed pictures of its prompt, then checks the
// size after a resize and the exit status after a close message. The resize and close tests first
// wait for the prompt with the cursor off, so that they act on a program that has already drawn
// it.
constexpr int PICTURE_WAIT_MS = 5000 * SANITIZER_SLOWDOWN;

class ProgramWindowTest : public program_on_x<> {
 protected:
  // Grabs until the window shows the expected picture; false on timeout.
  bool wait_for_picture(const screenshot& expected, std::string* last_difference) {
    const int64_t deadline = clock_ms() + PICTURE_WAIT_MS;
    // Grabs at least once, then about every 15 ms, because a blink phase is only on screen for a
    // while.
    do {
      const screenshot shot = grab_window(session, window);
      if (count_differences(shot, expected, last_difference) == 0) return true;
      sleep_ms(15);
    } while (clock_ms() < deadline);
    return false;
  }
};

TEST_F(ProgramWindowTest, ShowsThePromptExactlyWithABlinkingCursor) {
  const window_geometry g = geometry_of(session, window);
  EXPECT_EQ(g.width, 640);
  EXPECT_EQ(g.height, 400);
  const std::vector<std::string> rows = {"how many to loop", "? "};
  std::string difference;
  EXPECT_TRUE(wait_for_picture(expected_screen(rows, {3, 2, true}), &difference))
      << "cursor phase on never shown; last difference " << difference;
  // A cursor stuck in one phase passes one of the two waits and fails the other.
  EXPECT_TRUE(wait_for_picture(expected_screen(rows, {3, 2, false}), &difference))
      << "cursor phase off never shown; last difference " << difference;
}

TEST_F(ProgramWindowTest, SnapsBackToTheFrameSizeAfterADrag) {
  std::string difference;
  ASSERT_TRUE(wait_for_picture(expected_screen({"how many to loop", "? "}, {3, 2, false}), &difference))
      << difference;
  resize_window(session, window, 800, 600);
  const int64_t deadline = clock_ms() + PICTURE_WAIT_MS;
  window_geometry g = geometry_of(session, window);
  // Ends on the right size or on timeout; the checks below tell which.
  while ((g.width != 640 || g.height != 400) && clock_ms() < deadline) {
    sleep_ms(10);
    g = geometry_of(session, window);
  }
  EXPECT_EQ(g.width, 640);
  EXPECT_EQ(g.height, 400);
  // The right size alone does not prove that the picture was redrawn.
  EXPECT_TRUE(wait_for_picture(expected_screen({"how many to loop", "? "}, {3, 2, false}), &difference))
      << difference;
}

// How fast it ends is measured by bench/soak.sh, not here.
TEST_F(ProgramWindowTest, CloseButtonAtThePromptEndsTheProcessWithCodeZero) {
  std::string difference;
  ASSERT_TRUE(wait_for_picture(expected_screen({"how many to loop", "? "}, {3, 2, false}), &difference))
      << difference;
  send_delete_window(session, window);
  const int status = wait_for_exit(program, 3000 * SANITIZER_SLOWDOWN);
  // Comes first because -1 is no wait status to decode.
  ASSERT_NE(status, -1) << "still running after the close message";
  // WEXITSTATUS has a meaning only after a normal exit, not after death by a signal.
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(process_group_gone(program)) << "a process of the program's group is still running";
}

}  // namespace
