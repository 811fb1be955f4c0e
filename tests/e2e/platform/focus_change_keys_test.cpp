// Keys typed around a focus change, all in the server's past before the
// window layer reads its events: the key map read at the focus change shows
// them already, and each key still goes down and up once, in its place.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

#include "runtime/platform/x_key_events.h"
#include "runtime/platform/x_keymap.h"
#include "tests/support/key_probe_session.h"
#include "tests/support/layer_call_recorder.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_session.h"

namespace {

constexpr int LEFT_SHIFT_BIT = 1;  // in a focus call's value
const layer_call SHIFT_DOWN = {'s', GLUT_KEY_SHIFT_L, 1};
const layer_call SHIFT_UP = {'s', GLUT_KEY_SHIFT_L, 0};

class FocusChangeKeysTest : public own_window_and_other_test {
 protected:
  // Types with xdotool into whichever window has the focus now, and waits
  // until the server's key map shows left Shift as down says: the keys are
  // then in the server's past, and none was read by the window layer yet.
  void type_until_shift(const std::string& arguments, bool down) {
    ASSERT_TRUE(xdotool(session, arguments)) << arguments;
    const int shift = XKeysymToKeycode(session.display, XK_Shift_L);
    ASSERT_TRUE(wait_until(
        [&] {
          char keys[X_KEYMAP_BYTES] = {};
          XQueryKeymap(session.display, keys);
          return x_keycode_down(keys, shift) == down;
        },
        CALL_WAIT_MS))
        << arguments;
  }
};

TEST_F(FocusChangeKeysTest, AModifierPressedJustAfterTheFocusCameIsPressedOnceByItsOwnPress) {
  focus_window(session, other);
  watch_x_key_events(window, RECORDED);
  poll_x_key_events();
  calls.clear();
  focus_window(session, window);
  type_until_shift("keydown Shift_L", true);
  EXPECT_EQ(calls_until(SHIFT_DOWN, true), (std::vector<layer_call>{{'f', 0, 1}, SHIFT_DOWN}))
      << "Shift was up when the focus came";
  type_until_shift("keyup Shift_L", false);
  EXPECT_EQ(calls_until(SHIFT_UP, true), (std::vector<layer_call>{SHIFT_UP}));
}

TEST_F(FocusChangeKeysTest, AModifierReleasedAfterTheFocusWentAndCameBackIsHeldUntilItsOwnRelease) {
  watch_x_key_events(window, RECORDED);
  focus_window(session, window);
  type_until_shift("keydown Shift_L", true);
  ASSERT_EQ(calls_until(SHIFT_DOWN), (std::vector<layer_call>{SHIFT_DOWN}));
  focus_window(session, other);
  focus_window(session, window);
  type_until_shift("key a keyup Shift_L", false);
  EXPECT_EQ(calls_until(SHIFT_UP, true), (std::vector<layer_call>{{'f', LEFT_SHIFT_BIT, 0},
                                                                  {'f', LEFT_SHIFT_BIT, 1},
                                                                  {'c', 'A', 1},
                                                                  {'c', 'A', 0},
                                                                  SHIFT_UP}))
      << "Shift was down at both focus changes; a was typed with it";
}

// The ordinary cases around them stay as they are: a key released while
// the focus was elsewhere goes up at the focus change, and a modifier held
// when the focus comes is down from then on.
TEST_F(FocusChangeKeysTest, KeysThatChangedWhileTheFocusWasElsewhereChangeAtTheFocusChange) {
  watch_x_key_events(window, RECORDED);
  focus_window(session, window);
  type_until_shift("keydown a keydown Shift_L", true);
  ASSERT_EQ(calls_until(SHIFT_DOWN), (std::vector<layer_call>{{'c', 'a', 1}, SHIFT_DOWN}));
  focus_window(session, other);
  type_until_shift("keyup a keyup Shift_L", false);
  type_until_shift("keydown Shift_L", true);
  focus_window(session, window);
  EXPECT_EQ(calls_until({'f', LEFT_SHIFT_BIT, 1}, true),
            (std::vector<layer_call>{{'c', 'a', 0}, {'f', LEFT_SHIFT_BIT, 0}, {'f', LEFT_SHIFT_BIT, 1}}))
      << "a went up elsewhere; Shift went up and down again there";
  type_until_shift("keyup Shift_L", false);
  EXPECT_EQ(calls_until(SHIFT_UP, true), (std::vector<layer_call>{SHIFT_UP}));
}

}  // namespace
