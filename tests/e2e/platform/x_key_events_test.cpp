// The window's key and focus events as the platform hands them on, read
// from a real X server: keys typed with xdotool (XTEST) into a window of
// the test's own.
#include "runtime/platform/x_key_events.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/key_probe_session.h"
#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"

namespace {

constexpr int CALL_WAIT_MS = 3000 * SANITIZER_SLOWDOWN;

// One call of the window layer: kind 'c' character, 's' special key, 'p'
// Pause, 'b' Break, 'f' focus (value: the modifier keys down as bits,
// down: focused), 'l' the lock states (value: Caps Lock 1, Num Lock 2).
struct layer_call {
  char kind;
  int value;
  int down;
  bool operator==(const layer_call&) const = default;
};
std::ostream& operator<<(std::ostream& os, const layer_call& c) {
  return os << c.kind << "(" << c.value << "," << c.down << ")";
}

std::vector<layer_call> calls;

int modifier_bits(const x_modifier_keys& d) {
  return (d.left_shift ? 1 : 0) | (d.right_shift ? 2 : 0) | (d.left_ctrl ? 4 : 0) | (d.right_ctrl ? 8 : 0) |
         (d.left_alt ? 16 : 0) | (d.right_alt ? 32 : 0);
}
void character(unsigned char c, int down) { calls.push_back({'c', c, down}); }
void special(int key, int down) { calls.push_back({'s', key, down}); }
void pause(int is_break, int down) { calls.push_back({is_break != 0 ? 'b' : 'p', 0, down}); }
void focus(const x_modifier_keys& down, int focused) { calls.push_back({'f', modifier_bits(down), focused}); }
void locks(const lock_key_state& state) { calls.push_back({'l', (state.caps_lock ? 1 : 0) | (state.num_lock ? 2 : 0), 0}); }
constexpr x_key_callbacks RECORDED = {character, special, pause, focus, locks};

constexpr int LEFT_CTRL_BIT = 4;

class XKeyEventsTest : public x_server_test<> {
 protected:
  void SetUp() override {
    as_display = true;
    start_server();
    if (!started()) return;
    window = open_other_window(session);
    other = open_other_window(session);
  }

  void keys(Window to, const std::string& arguments) {
    focus_window(session, to);
    ASSERT_TRUE(xdotool(session, arguments)) << arguments;
  }
  // Polls until the last call is `last`; the calls up to it, focus and lock
  // calls left out unless asked for.
  std::vector<layer_call> calls_until(const layer_call& last, bool with_focus = false) {
    const int64_t deadline = clock_ms() + CALL_WAIT_MS;
    do {
      poll_x_key_events();
      if (!calls.empty() && calls.back() == last) break;
      sleep_ms(2);
    } while (clock_ms() < deadline);
    std::vector<layer_call> taken;
    for (const layer_call& c : calls)
      if (with_focus || (c.kind != 'f' && c.kind != 'l')) taken.push_back(c);
    calls.clear();
    return taken;
  }

  Window window = 0;
  Window other = 0;
};

TEST_F(XKeyEventsTest, NoWindowToWatchIsAFailureNotARepeatMode) {
  EXPECT_EQ(watch_x_key_events(0, RECORDED), x_key_watch::failed);
}

TEST_F(XKeyEventsTest, AHeldKeyComesAsRepeatedPressesAndOneRelease) {
  for (const bool detectable : {true, false}) {
    EXPECT_EQ(watch_x_key_events(window, RECORDED, detectable),
              detectable ? x_key_watch::detectable_repeat : x_key_watch::repeats_as_releases);
    keys(window, "keydown a");
    sleep_ms(1000);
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

}  // namespace
