// Keys with Ctrl, Shift and Alt typed through the X server into the key
// probe: the pair each leaves in the keyboard buffer is the one of the key
// table, whatever the X server makes of the chord (Ctrl+2 is NUL there,
// Ctrl+Backspace 8, Shift+Tab ISO_Left_Tab).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/key_probe_session.h"
#include "tests/support/keyboard_layout.h"
#include "tests/support/x_session.h"

namespace {

using pair_list = std::vector<std::pair<int, int>>;

struct chord_case {
  const char* keys;  // xdotool key names
  pair_list pairs;   // empty: the chord gives nothing
};

const chord_case CHORDS[] = {
    {"ctrl+2", {{0, 3}}},
    {"ctrl+shift+2", {{0, 3}}},
    {"ctrl+space", {{32, 57}}},
    {"ctrl+3", {}},
    {"ctrl+4", {}},
    {"ctrl+5", {}},
    {"ctrl+6", {{30, 7}}},
    {"ctrl+7", {}},
    {"ctrl+8", {}},
    {"ctrl+minus", {{31, 12}}},
    {"ctrl+bracketleft", {{27, 26}}},
    {"ctrl+backslash", {{28, 43}}},
    {"ctrl+bracketright", {{29, 27}}},
    {"ctrl+slash", {}},
    {"ctrl+Tab", {{0, 0x94}}},
    {"ctrl+BackSpace", {{127, 14}}},
    {"ctrl+Return", {{10, 28}}},
    {"ctrl+Escape", {{27, 1}}},
    {"ctrl+a", {{1, 30}}},
    {"ctrl+shift+a", {{1, 30}}},
    {"ctrl+m", {{13, 50}}},
    {"ctrl+Up", {{0, 0x8D}}},
    {"shift+Tab", {{0, 15}}},
    {"shift+2", {{64, 3}}},
    {"shift+BackSpace", {{8, 14}}},
    {"shift+F1", {{0, 84}}},
    {"alt+a", {{0, 30}}},
    {"alt+BackSpace", {{0, 14}}},
    {"alt+space", {{32, 57}}},
    {"Tab", {{9, 15}}},
    {"BackSpace", {{8, 14}}},
    {"Return", {{13, 28}}},
    {"Escape", {{27, 1}}},
    {"Delete", {{0, 83}}},
    {"F1", {{0, 59}}},
};

using KeyChordsTest = key_probe_under_layout;

// Under each layout: a Ctrl+Shift chord that also switches the layout group
// (grp:ctrl_shift_toggle) gives its pair all the same.
TEST_P(KeyChordsTest, EveryChordGivesThePairOfTheKeyTable) {
  for (const chord_case& c : CHORDS) {
    keys(probe.window, std::string("key ") + c.keys);
    probe_mark mark;
    ASSERT_TRUE(take_mark(session, probe, &mark)) << c.keys;
    EXPECT_EQ(mark.pairs, c.pairs) << c.keys;
    EXPECT_TRUE(mark.held.empty()) << c.keys << ": every key is up again";
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, KeyChordsTest,
                         ::testing::Values(PLAIN_US, GROUP_ON_NUM_LIGHT, GROUP_ON_CAPS_LIGHT, CAPS_AS_CTRL),
                         keyboard_layout_name);

}  // namespace
