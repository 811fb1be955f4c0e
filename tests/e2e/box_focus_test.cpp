// An error box on a server without a window manager: it gets the keyboard
// focus when it maps, Return answers it, and the focus goes back to the
// program's window after it; keys typed into the program's window while the
// box is open are dropped (the box is modal), so they never answer the next
// INPUT. The program is tests/e2e/error_program.cpp with error 6.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/error_program_lines.h"
#include "tests/support/expected_screen.h"
#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"

namespace {

constexpr int BOX_WAIT_MS = 10000 * SANITIZER_SLOWDOWN;
constexpr int PICTURE_WAIT_MS = 8000 * SANITIZER_SLOWDOWN;
constexpr int FOCUS_WAIT_MS = 5000 * SANITIZER_SLOWDOWN;
constexpr int END_WAIT_MS = 10000 * SANITIZER_SLOWDOWN;
constexpr uint32_t POLL_MS = 10;
constexpr char BOX_TITLE[] = "Unhandled Error #6";

const std::vector<std::string> FIRST_PROMPT = {"before the error", "? "};
const std::vector<std::string> AFTER_YES = {"before the error", "? ", "after the error", "? "};

Window focused_window(x_session& session) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(session.display, &focus, &revert);
  return focus;
}

// Waits until the keyboard focus is on the window.
bool focus_comes_to(x_session& session, Window window) {
  const int64_t deadline = clock_ms() + FOCUS_WAIT_MS;
  while (focused_window(session) != window) {
    if (clock_ms() >= deadline) return false;
    sleep_ms(POLL_MS);
  }
  return true;
}

bool window_gone(x_session& session, Window w) {
  const int64_t deadline = clock_ms() + BOX_WAIT_MS;
  while (window_exists(session, w)) {
    if (clock_ms() >= deadline) return false;
    sleep_ms(POLL_MS);
  }
  return true;
}

// The error program on a bare Xvfb, up to its open error box.
class BoxWithoutAWindowManagerTest : public program_on_x<> {
 protected:
  void SetUp() override {
    needs_xwininfo = true;
    executable = ERROR_PROGRAM_EXECUTABLE;
    program_arguments = {"6"};
    read_output = true;
    program_on_x<>::SetUp();
    if (!started()) return;
    ASSERT_TRUE(window_shows(session, window, FIRST_PROMPT, 3, 2, PICTURE_WAIT_MS, &difference)) << difference;
    ASSERT_TRUE(type_keys(session, window, "key Return"));  // on to the error
    box = find_window_in_tree(session, BOX_TITLE, BOX_WAIT_MS);
    ASSERT_NE(box, 0u) << "no box titled " << BOX_TITLE;
  }

  // The second INPUT answered, the program ends with code 0 having run
  // every line.
  void expect_the_end() {
    ASSERT_TRUE(type_keys(session, window, "type 5"));
    ASSERT_TRUE(type_keys(session, window, "key Return"));
    const int status = wait_for_exit(program, END_WAIT_MS);
    ASSERT_NE(status, -1) << "still running";
    program = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(lines_written(output), "10 15 20 30 40 50");
  }

  Window box = 0;
  std::string difference;
};

TEST_F(BoxWithoutAWindowManagerTest, TheBoxGetsTheFocusReturnAnswersItAndTheFocusComesBack) {
  ASSERT_TRUE(focus_comes_to(session, box)) << "the focus stayed on 0x" << std::hex << focused_window(session);
  ASSERT_TRUE(xdotool(session, "key Return")) << "Return, typed wherever the focus is";
  ASSERT_TRUE(window_gone(session, box)) << "Return did not answer the box";
  ASSERT_TRUE(window_shows(session, window, AFTER_YES, 3, 4, PICTURE_WAIT_MS, &difference))
      << "no second line and prompt after Yes: " << difference;
  EXPECT_TRUE(focus_comes_to(session, window)) << "the focus did not come back to the program's window";
  ASSERT_NO_FATAL_FAILURE(expect_the_end());
}

TEST_F(BoxWithoutAWindowManagerTest, KeysTypedIntoTheWindowWhileTheBoxIsOpenDoNotReachTheNextInput) {
  ASSERT_TRUE(type_keys(session, window, "type 77"));
  ASSERT_TRUE(type_keys(session, window, "key Return"));
  ASSERT_TRUE(type_keys(session, box, "key Return"));  // Yes
  ASSERT_TRUE(window_gone(session, box)) << "Return did not answer the box";
  ASSERT_TRUE(window_shows(session, window, AFTER_YES, 3, 4, PICTURE_WAIT_MS, &difference))
      << "the keys typed under the box reached the INPUT: " << difference;
  ASSERT_EQ(wait_for_exit(program, 0), -1) << "the keys typed under the box answered the INPUT";
  ASSERT_NO_FATAL_FAILURE(expect_the_end());
}

}  // namespace
