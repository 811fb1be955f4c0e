// Keys under keyboard layouts whose options move the lights or put one
// modifier on two keys: a layout switch (Ctrl+Shift) with the Num Lock, Caps
// Lock or Scroll Lock light showing the layout group, and Caps Lock made a
// second left Ctrl. Typed through the X server into the key probe, and into
// the counting program while it counts.
#include <gtest/gtest.h>
#include <X11/XKBlib.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/expected_screen.h"
#include "tests/support/key_probe_session.h"
#include "tests/support/keyboard_layout.h"
#include "tests/support/program_on_x.h"
#include "tests/support/program_states.h"
#include "tests/support/x_session.h"

namespace {

using pair_list = std::vector<std::pair<int, int>>;

constexpr int NUM_LOCK_ON = 100300;
constexpr int CAPS_LOCK_ON = 100301;
constexpr int LEFT_CTRL = 100306;
constexpr int LEFT_SHIFT = 100304;
// Bits of the byte at 0x417.
constexpr int NUM_LOCK_STATUS_BIT = 0x20;
constexpr int CAPS_LOCK_STATUS_BIT = 0x40;
constexpr int CTRL_STATUS_BIT = 0x04;

// One step of a test: keys typed (or, for "switch", the layout switch), then
// what the mark after them shows.
struct layout_step {
  std::string keys;
  std::vector<int> hits;
  pair_list pairs;
  int status;                 // the byte at 0x417
  std::vector<uint32_t> held;
};
constexpr char LAYOUT_SWITCH[] = "switch";

using LayoutSwitchTest = key_probe_under_layout;

// The switch lights the Num Lock (Caps Lock, Scroll Lock) light while Ctrl
// is down: neither a Pause (Ctrl+Num Lock) nor a change of a lock, whose
// state in the runtime stays the real one through both groups.
TEST_P(LayoutSwitchTest, IsNoPauseAndLeavesTheLockStatesAsTheyAre) {
  // xdotool types each key in the group that has its keysym, and a is in
  // both: what the test sees of the switch is the server's group.
  const std::vector<int> chord = {LEFT_CTRL, LEFT_SHIFT, -LEFT_SHIFT, -LEFT_CTRL};
  const layout_step steps[] = {
      {LAYOUT_SWITCH, chord, {}, 0, {}},
      {"a", {97, -97}, {{97, 30}}, 0, {}},
      {"Caps_Lock", {CAPS_LOCK_ON}, {}, CAPS_LOCK_STATUS_BIT, {CAPS_LOCK_ON}},
      {"a", {65, -65}, {{65, 30}}, CAPS_LOCK_STATUS_BIT, {CAPS_LOCK_ON}},
      {LAYOUT_SWITCH, chord, {}, CAPS_LOCK_STATUS_BIT, {CAPS_LOCK_ON}},
      {"a", {65, -65}, {{65, 30}}, CAPS_LOCK_STATUS_BIT, {CAPS_LOCK_ON}},
      {"Caps_Lock", {-CAPS_LOCK_ON}, {}, 0, {}},
      {LAYOUT_SWITCH, chord, {}, 0, {}},
      {"Num_Lock", {NUM_LOCK_ON}, {}, NUM_LOCK_STATUS_BIT, {NUM_LOCK_ON}},
      {"a", {97, -97}, {{97, 30}}, NUM_LOCK_STATUS_BIT, {NUM_LOCK_ON}},
      {"Num_Lock", {-NUM_LOCK_ON}, {}, 0, {}},
  };
  int group = 0;
  for (const layout_step& step : steps) {
    if (step.keys == LAYOUT_SWITCH) {
      focus_window(session, probe.window);
      switch_layout_group(session);
      XkbStateRec state{};
      ASSERT_EQ(XkbGetState(session.display, XkbUseCoreKbd, &state), Success);
      EXPECT_EQ(state.group, group = 1 - group) << "the layout did not switch";
    } else {
      keys(probe.window, "key " + step.keys);
    }
    probe_mark mark;
    ASSERT_TRUE(take_mark(session, probe, &mark)) << step.keys;
    EXPECT_EQ(mark.hits, step.hits) << step.keys;
    EXPECT_EQ(mark.pairs, step.pairs) << step.keys;
    EXPECT_EQ(mark.status[0], step.status) << step.keys;
    EXPECT_EQ(mark.held, step.held) << step.keys;
  }
}

INSTANTIATE_TEST_SUITE_P(GroupOnALight, LayoutSwitchTest,
                         ::testing::Values(GROUP_ON_NUM_LIGHT, GROUP_ON_CAPS_LIGHT, GROUP_ON_SCROLL_LIGHT),
                         keyboard_layout_name);

using TwoCtrlKeysTest = key_probe_under_layout;

// Left Ctrl and the Caps Lock key (a Ctrl too) held together: Ctrl stays
// held until the last of them goes up, a key typed in between has Ctrl, and
// Ctrl is released once.
TEST_P(TwoCtrlKeysTest, CtrlStaysHeldUntilTheLastGoesUpAndIsReleasedOnce) {
  const std::string orders[][2] = {{codes.left_ctrl, codes.caps}, {codes.caps, codes.left_ctrl}};
  for (const auto& order : orders) {
    const std::string what = "first " + order[0] + ", then " + order[1];
    keys(probe.window, "keydown " + order[0] + " keydown " + order[1] + " keyup " + order[0] + " key a");
    probe_mark mark;
    ASSERT_TRUE(take_mark(session, probe, &mark)) << what;
    EXPECT_EQ(mark.hits, (std::vector<int>{LEFT_CTRL, LEFT_CTRL, 97, -97})) << what;
    EXPECT_EQ(mark.pairs, (pair_list{{1, 30}})) << what << ": a is typed with Ctrl";
    EXPECT_EQ(mark.held, std::vector<uint32_t>{LEFT_CTRL}) << what;
    EXPECT_EQ(mark.status[0], CTRL_STATUS_BIT) << what;
    keys(probe.window, "keyup " + order[1]);
    ASSERT_TRUE(take_mark(session, probe, &mark)) << what;
    EXPECT_EQ(mark.hits, std::vector<int>{-LEFT_CTRL}) << what << ": one release, at the last key";
    EXPECT_EQ(mark.scans, std::vector<int>{29 + 128}) << what;
    EXPECT_TRUE(mark.held.empty()) << what;
    EXPECT_EQ(mark.status[0], 0) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(CapsLockAsCtrl, TwoCtrlKeysTest, ::testing::Values(CAPS_AS_CTRL), keyboard_layout_name);

// The counting program under a layout whose group lights the Num Lock light.
class CountUnderALayoutTest : public program_on_x<> {
 protected:
  void SetUp() override {
    start_server();
    if (!started()) return;
    use_keyboard_layout(session, GROUP_ON_NUM_LIGHT);
    if (!started()) return;
    ASSERT_NO_FATAL_FAILURE(start_program());
    std::string difference;
    ASSERT_TRUE(window_shows(session, window, {"how many to loop", "? "}, 3, 2, STATE_WAIT_MS, &difference))
        << "no prompt: " << difference;
    program_thread = thread_named(program, "program");
    ASSERT_FALSE(program_thread.empty()) << "no thread named program";
  }
  std::string program_thread;
};

// Processor time a counting program thread surely uses soon; a paused one
// uses almost none.
constexpr int RUNNING_CPU_MS = 100;
constexpr int LAYOUT_SWITCHES = 4;

// Ctrl+Shift while it counts: the count goes on through every switch.
TEST_F(CountUnderALayoutTest, ALayoutSwitchDoesNotPauseTheCount) {
  ASSERT_TRUE(type_keys(session, window, "type 16777218"));  // a count that never ends
  ASSERT_TRUE(type_keys(session, window, "key Return"));
  ASSERT_GT(wait_for_count(session, window).width, 0) << "the count did not show";
  for (int i = 0; i < LAYOUT_SWITCHES; ++i) {
    focus_window(session, window);
    switch_layout_group(session);
    ASSERT_TRUE(wait_until_thread_runs(program, program_thread, RUNNING_CPU_MS))
        << "the count stopped after layout switch " << i + 1;
  }
}

}  // namespace
