// A held key that Shift changes while it repeats, and the lock keys' presses
// and releases in their place among the keys typed around them.
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/key_probe_session.h"
#include "tests/support/keyboard_layout.h"
#include "tests/support/x_session.h"

namespace {

using pair_list = std::vector<std::pair<int, int>>;

class KeysIntoTheProbeWindowTest : public key_probe_on_x {
 protected:
  void keys(const std::string& arguments) { key_probe_on_x::keys(probe.window, arguments); }
};

TEST_F(KeysIntoTheProbeWindowTest, ShiftDownDuringARepeatTurnsTheRepeatsIntoTheShiftedKey) {
  keys("keydown a");
  ASSERT_TRUE(wait_for_pairs(probe, {97, 30}, 2)) << "a does not repeat";
  keys("keydown Shift_L");
  const bool shifted = wait_for_pairs(probe, {65, 30}, 2);
  keys("keyup a");
  keys("keyup Shift_L");
  ASSERT_TRUE(shifted) << "the repeats stayed a under Shift";
  probe_mark mark;
  ASSERT_TRUE(take_mark(session, probe, &mark));
  // a..., then A... once Shift is down; never a again.
  const auto first_shifted = std::find(mark.pairs.begin(), mark.pairs.end(), std::pair<int, int>{65, 30});
  EXPECT_EQ(std::count(first_shifted, mark.pairs.end(), std::pair<int, int>{97, 30}), 0);
  EXPECT_EQ(std::count(mark.pairs.begin(), first_shifted, std::pair<int, int>{97, 30}), first_shifted - mark.pairs.begin());
  // The release is the shifted key's, once; a is never released.
  EXPECT_EQ(std::count(mark.hits.begin(), mark.hits.end(), -65), 1);
  EXPECT_EQ(std::count(mark.hits.begin(), mark.hits.end(), -97), 0);
  ASSERT_GE(mark.hits.size(), 2u);
  EXPECT_EQ(mark.hits[mark.hits.size() - 2], -65);
  EXPECT_EQ(mark.hits.back(), -100304);
  EXPECT_TRUE(mark.held.empty()) << "a stayed held";
}

struct lock_case {
  std::string keys;
  std::vector<int> hits;
};

using LockKeysUnderALayoutTest = key_probe_under_layout;

// Whatever light the layout gives to its group.
TEST_P(LockKeysUnderALayoutTest, ALockKeyComesBeforeTheKeysTypedAfterIt) {
  // Keypad 1 by its key code: asked for KP_1, xdotool would bind it to a
  // spare key code of its own.
  const std::string keypad_1 = std::to_string(XKeysymToKeycode(session.display, XK_KP_End));
  const lock_case cases[] = {
      // Caps Lock goes on at its press, off at its second release.
      {"Caps_Lock a Caps_Lock b", {100301, 65, -65, -100301, 98, -98}},
      // Keypad 1 is "1" with Num Lock on, End with it off.
      {"Num_Lock " + keypad_1 + " Num_Lock " + keypad_1, {100300, 49, -49, -100300, 0x4F00, -0x4F00}},
  };
  for (const lock_case& c : cases) {
    keys(probe.window, "key --delay 1 " + c.keys);
    probe_mark mark;
    ASSERT_TRUE(take_mark(session, probe, &mark)) << c.keys;
    EXPECT_EQ(mark.hits, c.hits) << c.keys;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LockKeysUnderALayoutTest,
                         ::testing::Values(PLAIN_US, GROUP_ON_NUM_LIGHT, GROUP_ON_CAPS_LIGHT), keyboard_layout_name);

}  // namespace
