// The window's key and focus events as the platform hands them on, read
// from a real X server: keys typed with xdotool (XTEST) into a window of
// the test's own.
#include "runtime/platform/x_key_events.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/key_probe_session.h"
#include "tests/support/layer_call_recorder.h"
#include "tests/support/keyboard_layout.h"
#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"

namespace {

using XKeyEventsTest = own_window_and_other_test;

TEST_F(XKeyEventsTest, NoWindowToWatchIsAFailureNotARepeatMode) {
  EXPECT_EQ(watch_x_key_events(0, RECORDED), x_key_watch::failed);
}

TEST_F(XKeyEventsTest, AHeldKeyComesAsRepeatedPressesAndOneRelease) {
  for (const bool detectable : {true, false}) {
    EXPECT_EQ(watch_x_key_events(window, RECORDED, detectable),
              detectable ? x_key_watch::detectable_repeat : x_key_watch::repeats_as_releases);
    keys(window, "keydown a");
    // Held until the server has repeated it (a press and two repeats).
    EXPECT_TRUE(wait_for_calls({'c', 'a', 1}, 3)) << "detectable " << detectable << ": the key did not repeat";
    keys(window, "keyup a");
    const std::vector<layer_call> got = calls_until({'c', 'a', 0});
    ASSERT_GE(got.size(), 4u) << "detectable " << detectable << ": the key did not repeat";
    std::vector<layer_call> expected(got.size() - 1, {'c', 'a', 1});
    expected.push_back({'c', 'a', 0});
    EXPECT_EQ(got, expected) << "detectable " << detectable;
  }
}

struct chord_case {
  const char* keys;
  std::vector<layer_call> calls;
};

TEST_F(XKeyEventsTest, KeysComeAsTheirOwnCharacterOrSpecialKeyWhateverCtrlMakesOfThem) {
  watch_x_key_events(window, RECORDED);
  const layer_call ctrl_down = {'s', GLUT_KEY_CTRL_L, 1}, ctrl_up = {'s', GLUT_KEY_CTRL_L, 0};
  const layer_call shift_down = {'s', GLUT_KEY_SHIFT_L, 1}, shift_up = {'s', GLUT_KEY_SHIFT_L, 0};
  const chord_case cases[] = {
      // xdotool lets the modifiers go (Shift, Ctrl, Alt) before the key: its
      // release still goes out as what its press was.
      {"ctrl+2", {ctrl_down, {'c', '2', 1}, ctrl_up, {'c', '2', 0}}},
      {"ctrl+BackSpace", {ctrl_down, {'c', 8, 1}, ctrl_up, {'c', 8, 0}}},
      {"ctrl+bracketleft", {ctrl_down, {'c', '[', 1}, ctrl_up, {'c', '[', 0}}},
      {"ctrl+shift+a", {ctrl_down, shift_down, {'c', 'A', 1}, shift_up, ctrl_up, {'c', 'A', 0}}},
      {"shift+Tab", {shift_down, {'c', 9, 1}, shift_up, {'c', 9, 0}}},
      // Shift+Alt_L is Meta_L to the server; it is still the left Alt key.
      {"shift+alt+F1",
       {shift_down, {'s', GLUT_KEY_ALT_L, 1}, {'s', GLUT_KEY_F1, 1}, shift_up, {'s', GLUT_KEY_ALT_L, 0},
        {'s', GLUT_KEY_F1, 0}}},
      {"Delete", {{'c', 127, 1}, {'c', 127, 0}}},
      {"KP_Home", {{'s', GLUT_KEY_HOME, 1}, {'s', GLUT_KEY_HOME, 0}}},
      {"Pause", {{'p', 0, 1}, {'p', 0, 0}}},
      {"ctrl+Pause", {ctrl_down, {'b', 0, 1}, ctrl_up, {'b', 0, 0}}},
      {"Caps_Lock Caps_Lock", {}},  // the lock keys are followed from the lock states
  };
  for (const chord_case& c : cases) {
    keys(window, std::string("key ") + c.keys + " Escape");
    std::vector<layer_call> expected = c.calls;
    expected.push_back({'c', 27, 1});
    expected.push_back({'c', 27, 0});
    EXPECT_EQ(calls_until({'c', 27, 0}), expected) << c.keys;
  }
}

TEST_F(XKeyEventsTest, AKeyIsReleasedAsWhatItWasPressedAs) {
  watch_x_key_events(window, RECORDED);
  keys(window, "keydown Shift_L keydown a keyup Shift_L keyup a");
  const std::vector<layer_call> expected = {
      {'s', GLUT_KEY_SHIFT_L, 1}, {'c', 'A', 1}, {'s', GLUT_KEY_SHIFT_L, 0}, {'c', 'A', 0}};
  EXPECT_EQ(calls_until({'c', 'A', 0}), expected);
}

TEST_F(XKeyEventsTest, FocusChangesReleaseWhatWentUpElsewhereAndTellTheModifierKeys) {
  watch_x_key_events(window, RECORDED);
  keys(window, "keydown a");
  const std::vector<layer_call> typed = calls_until({'c', 'a', 1}, true);
  ASSERT_FALSE(typed.empty());
  EXPECT_EQ(typed.back(), (layer_call{'c', 'a', 1}));
  focus_window(session, other);
  EXPECT_EQ(calls_until({'f', 0, 0}, true), (std::vector<layer_call>{{'f', 0, 0}})) << "a is still down";
  ASSERT_TRUE(xdotool(session, "keyup a keydown Control_L"));
  focus_window(session, window);
  EXPECT_EQ(calls_until({'f', LEFT_CTRL_BIT, 1}, true), (std::vector<layer_call>{{'c', 'a', 0}, {'f', LEFT_CTRL_BIT, 1}}))
      << "a went up elsewhere; Ctrl went down there";
  keys(window, "keyup Control_L");
  EXPECT_EQ(calls_until({'s', GLUT_KEY_CTRL_L, 0}), (std::vector<layer_call>{{'s', GLUT_KEY_CTRL_L, 0}}))
      << "a modifier held when the focus came is released as usual";
}

// Scroll Lock has no modifier in the server's own key map: it is the "Scroll
// Lock" light there (xset sets it), unless a layout gives that light to the
// group. Once the map binds the key to a modifier (xmodmap, while the window
// is watched), the key locks that, whatever the light shows.
TEST_F(XKeyEventsTest, ScrollLockIsItsModifierWhereTheKeyMapHasOneElseItsOwnLight) {
  if (!setxkbmap_available()) GTEST_SKIP() << "needs setxkbmap";
  const std::string group_on_scroll_light = std::string("setxkbmap -option ") + GROUP_ON_SCROLL_LIGHT.arguments;
  struct scroll_step {
    std::string command;  // run with the session as DISPLAY first; "switch": the layout switch
    const char* keys;     // then typed, before Escape
    int locks;            // Scroll Lock 4, after the step
  };
  const scroll_step steps[] = {
      {"xset led named 'Scroll Lock'", "", 4},
      {"xset -led named 'Scroll Lock'", "", 0},
      {"", "Scroll_Lock", 0},
      {group_on_scroll_light, "", 0},
      {"switch", "", 0},
      {"switch", "", 0},
      {"xmodmap -e 'add mod3 = Scroll_Lock'", "", 0},
      {"", "Scroll_Lock", 4},
      {"switch", "", 4},
      {"switch", "", 4},
      {"", "Scroll_Lock", 0},
  };
  watch_x_key_events(window, RECORDED);
  calls.clear();  // the states when first watched: all off
  int locks = 0;  // as last reported
  for (const scroll_step& step : steps) {
    const std::string what = step.command + " " + step.keys;
    focus_window(session, window);
    if (step.command == "switch") {
      switch_layout_group(session);
    } else if (!step.command.empty()) {
      ASSERT_EQ(std::system((step.command + " >/dev/null 2>&1").c_str()), 0) << step.command;
    }
    keys(window, std::string("key ") + step.keys + " Escape");
    for (const layer_call& c : calls_until({'c', 27, 0}, true))
      if (c.kind == 'l') locks = c.value;
    EXPECT_EQ(locks, step.locks) << what;
  }
}

// Under layouts whose options give a lock's light to the layout group or a
// second key to left Ctrl. The test's own connection keeps the layout.
class XKeyEventsUnderALayoutTest : public XKeyEventsTest, public ::testing::WithParamInterface<keyboard_layout> {
 protected:
  void SetUp() override {
    XKeyEventsTest::SetUp();
    if (!started()) return;
    use_keyboard_layout(session, GetParam(), &codes);
  }
  layout_key_codes codes;
};

using LockCallsTest = XKeyEventsUnderALayoutTest;

// The lock calls give the locks' own states, never the lights': the layout
// switch (Ctrl+Shift) changes none.
TEST_P(LockCallsTest, FollowTheLockedModifiersWhateverTheLightsShow) {
  struct lock_step {
    const char* keys;  // nullptr: the layout switch
    int locks;         // Caps Lock 1, Num Lock 2, Scroll Lock 4, after the step
  };
  const lock_step steps[] = {
      {"Caps_Lock", 1}, {nullptr, 1}, {"Num_Lock", 3}, {nullptr, 3}, {"Caps_Lock", 2}, {nullptr, 2}, {"Num_Lock", 0},
  };
  watch_x_key_events(window, RECORDED);
  calls.clear();  // the states when first watched: all off
  int before = 0;
  for (const lock_step& step : steps) {
    const std::string what = step.keys != nullptr ? step.keys : "the layout switch";
    if (step.keys == nullptr) {
      focus_window(session, window);
      switch_layout_group(session);
      keys(window, "key Escape");
    } else {
      keys(window, std::string("key ") + step.keys + " Escape");
    }
    // Each lock call has the states before the step or after it (the
    // lights change around every key xdotool types: it puts the group back),
    // and the last has those after it.
    std::vector<int> reported;
    for (const layer_call& c : calls_until({'c', 27, 0}, true))
      if (c.kind == 'l') reported.push_back(c.value);
    for (const int locks : reported) EXPECT_TRUE(locks == before || locks == step.locks) << what << ": " << locks;
    if (step.locks != before) {
      ASSERT_FALSE(reported.empty()) << what << " reported no lock change";
    }
    if (!reported.empty()) {
      EXPECT_EQ(reported.back(), step.locks) << what;
    }
    before = step.locks;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LockCallsTest,
                         ::testing::Values(PLAIN_US, GROUP_ON_NUM_LIGHT, GROUP_ON_CAPS_LIGHT, GROUP_ON_SCROLL_LIGHT),
                         keyboard_layout_name);

using SharedCtrlTest = XKeyEventsUnderALayoutTest;

// Left Ctrl and Caps Lock (a Ctrl too): each press goes out, the release
// only when the last of the two goes up.
TEST_P(SharedCtrlTest, IsReleasedWhenTheLastKeyGivingItGoesUp) {
  watch_x_key_events(window, RECORDED);
  const layer_call ctrl_down = {'s', GLUT_KEY_CTRL_L, 1}, ctrl_up = {'s', GLUT_KEY_CTRL_L, 0};
  for (const auto& order : {std::pair{codes.left_ctrl, codes.caps}, std::pair{codes.caps, codes.left_ctrl}}) {
    keys(window, "keydown " + order.first + " keydown " + order.second + " keyup " + order.first + " key a keyup " +
                     order.second);
    EXPECT_EQ(calls_until(ctrl_up), (std::vector<layer_call>{ctrl_down, ctrl_down, {'c', 'a', 1}, {'c', 'a', 0}, ctrl_up}))
        << "first " << order.first << ", then " << order.second;
  }
}

INSTANTIATE_TEST_SUITE_P(CapsLockAsCtrl, SharedCtrlTest, ::testing::Values(CAPS_AS_CTRL), keyboard_layout_name);

}  // namespace
