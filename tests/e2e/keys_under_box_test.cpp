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
#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"

namespace {

constexpr int CALL_WAIT_MS = 3000 * SANITIZER_SLOWDOWN;

// One call of the window layer: 'c' character, 's' special key, 'p' Pause.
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

void character(unsigned char c, int down) { calls.push_back({'c', c, down}); }
void special(int key, int down) { calls.push_back({'s', key, down}); }
void pause(int, int down) { calls.push_back({'p', 0, down}); }
void focus(const x_modifier_keys&, int) {}
void locks(const lock_key_state&) {}
constexpr x_key_callbacks RECORDED = {character, special, pause, focus, locks};

class KeysUnderABoxTest : public x_server_test<> {
 protected:
  void SetUp() override {
    as_display = true;
    start_server();
    if (!started()) return;
    window = open_other_window(session);
    watch_x_key_events(window, RECORDED);
  }
  void TearDown() override {
    message_box_state = 0;
    x_server_test<>::TearDown();
  }
  void keys(const std::string& arguments) {
    focus_window(session, window);
    ASSERT_TRUE(xdotool(session, arguments)) << arguments;
  }
  // Polls until the last call is `last`; the calls up to it.
  std::vector<layer_call> calls_until(const layer_call& last) {
    const int64_t deadline = clock_ms() + CALL_WAIT_MS;
    do {
      poll_x_key_events();
      if (!calls.empty() && calls.back() == last) break;
      sleep_ms(2);
    } while (clock_ms() < deadline);
    std::vector<layer_call> taken = calls;
    calls.clear();
    return taken;
  }

  Window window = 0;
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
  EXPECT_TRUE(calls.empty()) << "c went out";
  EXPECT_EQ(message_box_state.load(), 0);
  keys("key d");
  EXPECT_EQ(calls_until({'c', 'd', 0}), (std::vector<layer_call>{{'c', 'd', 1}, {'c', 'd', 0}}));
}

}  // namespace
