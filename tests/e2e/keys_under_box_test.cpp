// The window's key events while a message box is open, as the platform hands
// them on: typed with xdotool (XTEST) into a window of the test's own, the
// box open and answered through the word the box-showing thread writes.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/platform/message_box_state.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/x_key_events.h"
#include "tests/support/key_probe_session.h"
#include "tests/support/layer_call_recorder.h"
#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"

namespace {

class KeysUnderABoxTest : public own_window_test {
 protected:
  void SetUp() override {
    own_window_test::SetUp();
    if (!started()) return;
    watch_x_key_events(window, RECORDED);
  }
  void TearDown() override {
    message_box_state = 0;
    own_window_test::TearDown();
  }
  void keys(const std::string& arguments) { own_window_test::keys(window, arguments); }
};

TEST_F(KeysUnderABoxTest, OnlyModifiersAndReleasesGoOutUntilTheEventsBeforeTheAnswerAreRead) {
  calls.clear();
  keys("keydown a");
  EXPECT_EQ(calls_until({'c', 'a', 1}), (std::vector<layer_call>{{'c', 'a', 1}}));
  message_box_opened();
  keys("keydown Shift_L key b Pause keyup a keyup Shift_L");
  const layer_call shift_up = {'s', GLUT_KEY_SHIFT_L, 0};
  EXPECT_EQ(calls_until(shift_up), (std::vector<layer_call>{{'s', GLUT_KEY_SHIFT_L, 1}, {'c', 'a', 0}, shift_up}))
      << "b and Pause type nothing; a held since before is released";
  // Typed before the window thread read past the answer: dropped too.
  keys("key c");
  message_box_answered();
  poll_x_key_events();
  EXPECT_TRUE(key_calls().empty()) << "c went out";
  EXPECT_EQ(message_box_state.load(), 0);
  keys("key d");
  EXPECT_EQ(calls_until({'c', 'd', 0}), (std::vector<layer_call>{{'c', 'd', 1}, {'c', 'd', 0}}));
}

}  // namespace
