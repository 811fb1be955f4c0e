// The keyboard focus moving between the program's window and another: keys
// that went up or down while the other window had the focus.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/expected_screen.h"
#include "tests/support/key_probe_session.h"
#include "tests/support/x_session.h"

namespace {

using pair_list = std::vector<std::pair<int, int>>;

// One modifier key and what the probe must report while it is down. In the hits, `code` stands as
// a positive number for the press and as a negative one for the release.
struct modifier_case {
  const char* keysym;
  int code;
  int status[3];   // while held
  int a_code;      // the key code of "a" while held
  pair_list a_pairs;  // and its pair
};

// Left and right keys of a pair differ in their status bytes: the two Shifts in the first, Ctrl
// and Alt in the second and third. Shift changes the code of "a" from 97 to 65, while Ctrl and Alt
// leave it at 97 and change only the pair.
const modifier_case MODIFIERS[] = {
    {"Shift_L", 100304, {0x02, 0x00, 0x10}, 65, {{65, 30}}},
    {"Shift_R", 100303, {0x01, 0x00, 0x10}, 65, {{65, 30}}},
    {"Control_L", 100306, {0x04, 0x01, 0x10}, 97, {{1, 30}}},
    {"Control_R", 100305, {0x04, 0x00, 0x11}, 97, {{1, 30}}},
    {"Alt_L", 100308, {0x08, 0x02, 0x10}, 97, {{0, 30}}},
    {"Alt_R", 100307, {0x08, 0x00, 0x12}, 97, {{0, 30}}},
};

// The key's code as xdotool takes it: given the keysym of a right-hand
// modifier, xdotool holds the left-hand one too.
std::string key_number(x_session& session, const char* keysym) {
  // Looked up on the session's own display, because key codes depend on that server's key map; the
  // display must be open by then.
  return std::to_string(XKeysymToKeycode(session.display, XStringToKeysym(keysym)));
}
// The third byte stays 0x10 with nothing held, so a released state is not all zeros.
constexpr int RELEASED_STATUS[3] = {0x00, 0x00, 0x10};

class FocusChangesTest : public key_probe_and_other_window {};

// All rows share one running probe, so each must end with nothing held or the next would start
// with a stray modifier.
TEST_F(FocusChangesTest, AModifierReleasedInAnotherWindowIsReleasedWhenTheFocusComesBack) {
  ASSERT_NO_FATAL_FAILURE(start_probe());
  for (const modifier_case& c : MODIFIERS) {
    probe_mark mark;
    const std::string key = key_number(session, c.keysym);
    keys(probe.window, "keydown " + key);
    ASSERT_TRUE(take_mark(session, probe, &mark)) << c.keysym;
    EXPECT_EQ(mark.held, std::vector<uint32_t>{static_cast<uint32_t>(c.code)}) << c.keysym;
    expect_status(mark, c.status, c.keysym);
    // The other window gets this key-up, so the probe can learn of the release only when the focus
    // returns.
    keys(other, "keyup " + key);
    keys(probe.window, "key a");
    ASSERT_TRUE(take_mark(session, probe, &mark)) << c.keysym;
    // The order matters: were Control_L still down when "a" arrives, the pair would be {1, 30}
    // instead of {97, 30}.
    EXPECT_EQ(mark.hits, (std::vector<int>{-c.code, 97, -97})) << c.keysym << ": released, then a plain a";
    EXPECT_EQ(mark.pairs, (pair_list{{97, 30}})) << c.keysym;
    EXPECT_TRUE(mark.held.empty()) << c.keysym;
    expect_status(mark, RELEASED_STATUS, c.keysym);
  }
}

TEST_F(FocusChangesTest, AModifierPressedInAnotherWindowIsPressedWhenTheFocusComes) {
  ASSERT_NO_FATAL_FAILURE(start_probe());
  for (const modifier_case& c : MODIFIERS) {
    probe_mark mark;
    const std::string key = key_number(session, c.keysym);
    keys(other, "keydown " + key);
    keys(probe.window, "key a");
    ASSERT_TRUE(take_mark(session, probe, &mark)) << c.keysym;
    // The modifier's press must precede the letter: Shift_L gives 100304, 65, -65.
    EXPECT_EQ(mark.hits, (std::vector<int>{c.code, c.a_code, -c.a_code})) << c.keysym;
    EXPECT_EQ(mark.pairs, c.a_pairs) << c.keysym;
    expect_status(mark, c.status, c.keysym);
    keys(probe.window, "keyup " + key);
    ASSERT_TRUE(take_mark(session, probe, &mark)) << c.keysym;
    EXPECT_EQ(mark.hits, std::vector<int>{-c.code}) << c.keysym;
    EXPECT_TRUE(mark.held.empty()) << c.keysym;
  }
}

TEST_F(FocusChangesTest, AltHeldAtStartAndReleasedBeforeTheWindowHasTheFocus) {
  keys(other, "keydown Alt_L");
  // Launching and awaiting are separate calls here so that the key-up falls between them.
  ASSERT_NO_FATAL_FAILURE(launch_probe());
  keys(other, "keyup Alt_L");
  ASSERT_TRUE(await_key_probe(session, probe));  // the probe's window has the focus from here on
  probe_mark mark;
  keys(probe.window, "key 5");
  ASSERT_TRUE(take_mark(session, probe, &mark));
  // With Alt stuck the first number would be 0, as in the Alt rows above; 53 is a plain "5".
  EXPECT_EQ(mark.pairs, (pair_list{{53, 6}}));
  EXPECT_TRUE(mark.held.empty());
  expect_status(mark, RELEASED_STATUS, "after the start");
}

TEST_F(FocusChangesTest, TheProgramCountsAfterAltWentUpInAnotherWindow) {
  constexpr int PICTURE_WAIT_MS = 8000 * SANITIZER_SLOWDOWN;
  ASSERT_NO_FATAL_FAILURE(start_program());
  std::string difference;
  ASSERT_TRUE(window_shows(session, window, {"how many to loop", "? "}, 3, 2, PICTURE_WAIT_MS, &difference))
      << difference;
  keys(window, "keydown Alt_L");
  keys(other, "keyup Alt_L");
  keys(window, "type 5");
  keys(window, "key Return");
  // The count takes rows 3 to 7 and the question row 8, so the cursor waits in column 3 of row 9.
  EXPECT_TRUE(window_shows(session, window,
                           {"how many to loop", "? 5", " 1 ", " 2 ", " 3 ", " 4 ", " 5 ", "how many to loop", "? "}, 3,
                           9, PICTURE_WAIT_MS, &difference))
      << "the digit was swallowed, or Enter went fullscreen: " << difference;
  const window_geometry g = geometry_of(session, window);
  EXPECT_EQ(g.width, 640);
  EXPECT_EQ(g.height, 400);
}

}  // namespace
