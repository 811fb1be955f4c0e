// The window's key events while a message box is open, as the platform hands
// them on: typed with xdotool (XTEST) into a window of the test's own, the
// box opened and answered through the calls the box-showing thread makes,
// with the server time of an event the test saw on its own connection as
// the answer's time.
#include <GL/freeglut.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <ostream>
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
constexpr int EVENT_WAIT_MS = 3000 * SANITIZER_SLOWDOWN;
constexpr uint32_t POLL_MS = 2;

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

const layer_call SHIFT_DOWN = {'s', GLUT_KEY_SHIFT_L, 1};
const layer_call SHIFT_UP = {'s', GLUT_KEY_SHIFT_L, 0};
const layer_call A_UP = {'c', 'a', 0};
const layer_call D_UP = {'c', 'd', 0};

// When the box's answer came, by the server's clock.
enum class answered { before_the_keys, after_the_keys, at_an_unknown_time };

struct box_keys_case {
  const char* name;
  answered when;
  std::vector<layer_call> after_the_answer;  // the calls once the box is answered, up to d's release
};

void PrintTo(const box_keys_case& c, std::ostream* os) { *os << c.name; }

// Under the box: Shift goes down, B and Pause are typed, a (held since
// before the box) and Shift go up; after the answer d is typed.
const box_keys_case CASES[] = {
    // Keys that came before the answer type nothing; the releases still go out.
    {"typed_before_the_answer_are_dropped", answered::after_the_keys, {A_UP, SHIFT_UP, {'c', 'd', 1}, D_UP}},
    // Read before the answer was known, they came after it: typed, in order.
    {"typed_after_the_answer_are_typed",
     answered::before_the_keys,
     {{'c', 'B', 1}, {'c', 'B', 0}, {'p', 0, 1}, {'p', 0, 0}, A_UP, SHIFT_UP, {'c', 'd', 1}, D_UP}},
    // No box could be shown: what came until the answer was read is dropped.
    {"without_an_answer_time_all_before_it_are_dropped",
     answered::at_an_unknown_time,
     {A_UP, SHIFT_UP, {'c', 'd', 1}, D_UP}},
};

class KeysUnderABoxTest : public x_server_test<::testing::TestWithParam<box_keys_case>> {
 protected:
  void SetUp() override {
    as_display = true;
    start_server();
    if (!started()) return;
    window = open_other_window(session);
    watch_x_key_events(window, RECORDED);
    calls.clear();
  }
  void TearDown() override {
    message_box_state = 0;
    box_answer_time = 0;
    x_server_test<::testing::TestWithParam<box_keys_case>>::TearDown();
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
      sleep_ms(POLL_MS);
    } while (clock_ms() < deadline);
    std::vector<layer_call> taken = calls;
    calls.clear();
    return taken;
  }
  // The server time of the key event of this type and keysym, as the test's
  // own connection (which selects the window's keys too) saw it; 0 none.
  Time key_event_time(int type, KeySym keysym) {
    const int64_t deadline = clock_ms() + EVENT_WAIT_MS;
    XEvent event;
    while (clock_ms() < deadline) {
      if (!XCheckWindowEvent(session.display, window, KeyPressMask | KeyReleaseMask, &event)) {
        sleep_ms(POLL_MS);
        continue;
      }
      if (event.type == type && XLookupKeysym(&event.xkey, 0) == keysym) return event.xkey.time;
    }
    return 0;
  }

  Window window = 0;
};

TEST_P(KeysUnderABoxTest, OnlyKeysTypedBeforeTheAnswerAreDropped) {
  const box_keys_case& c = GetParam();
  keys("keydown a");
  ASSERT_EQ(calls_until({'c', 'a', 1}), (std::vector<layer_call>{{'c', 'a', 1}}));
  const Time a_pressed = key_event_time(KeyPress, XK_a);
  ASSERT_NE(a_pressed, 0u);

  message_box_opened();
  keys("keydown Shift_L key b Pause keyup a keyup Shift_L");
  // The modifier goes down at once; the press of b waits, and all after it.
  EXPECT_EQ(calls_until(SHIFT_DOWN), (std::vector<layer_call>{SHIFT_DOWN}));
  const Time shift_released = key_event_time(KeyRelease, XK_Shift_L);
  ASSERT_NE(shift_released, 0u);
  poll_x_key_events();
  EXPECT_TRUE(calls.empty()) << "a key under the open box went out: " << testing::PrintToString(calls);

  uint32_t answer_time = 0;
  if (c.when == answered::before_the_keys) answer_time = static_cast<uint32_t>(a_pressed);
  if (c.when == answered::after_the_keys) answer_time = static_cast<uint32_t>(shift_released);
  message_box_answered(answer_time);
  poll_x_key_events();  // the window thread's first poll after the answer
  keys("key d");
  EXPECT_EQ(calls_until(D_UP), c.after_the_answer);
  EXPECT_EQ(message_box_state.load(), 0) << "the events up to the answer were not all read";
}

INSTANTIATE_TEST_SUITE_P(Answers, KeysUnderABoxTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<box_keys_case>& info) { return std::string(info.param.name); });

}  // namespace
