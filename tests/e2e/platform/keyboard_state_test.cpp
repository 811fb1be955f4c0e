// Lock states read from a real X server into the keyboard status bytes.
#include "runtime/platform/keyboard_state.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "runtime/core/low_memory.h"
#include "runtime/keyboard/key_codes.h"
#include "runtime/keyboard/key_queues.h"
#include "runtime/keyboard/lock_keys.h"
#include "runtime/strings/string_store.h"
#include "tests/support/keyboard_layout.h"
#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"

namespace {

constexpr uint32_t STATUS_BYTE = 0x417;
constexpr uint8_t CAPS_LOCK_BIT = 1 << 6;

// Each check runs on a fresh thread: connections to the X server are made
// per thread, and this one must connect to the private server.
template <typename F>
void on_new_thread(F f) {
  std::thread(f).join();
}

// The server, as DISPLAY, is started by the tests that use it.
class LockKeysTest : public x_server_test<> {
 protected:
  void SetUp() override { as_display = true; }
};

class LockStatesUnderALayoutTest : public LockKeysTest, public ::testing::WithParamInterface<keyboard_layout> {};

// Also where the Caps Lock light shows the layout group.
TEST_P(LockStatesUnderALayoutTest, CapsLockToggledInTheServerShowsInTheStatusByte) {
  start_server();
  if (!started()) return;
  use_keyboard_layout(session, GetParam());
  if (!started()) return;
  low_memory_init();
  string_store_init();
  on_new_thread([] {
    lock_key_state state{};
    ASSERT_TRUE(read_lock_key_state(&state));
    EXPECT_FALSE(state.caps_lock);
    keyboard_startup(state);
  });
  EXPECT_EQ(emulated_low_memory[STATUS_BYTE] & CAPS_LOCK_BIT, 0);

  ASSERT_TRUE(xdotool(session, "key Caps_Lock"));
  on_new_thread([] {
    lock_key_state state{};
    ASSERT_TRUE(read_lock_key_state(&state));
    EXPECT_TRUE(state.caps_lock);
    sync_lock_keys();
  });
  EXPECT_EQ(emulated_low_memory[STATUS_BYTE] & CAPS_LOCK_BIT, CAPS_LOCK_BIT);
  EXPECT_EQ(is_key_down(100301), 1);

  ASSERT_TRUE(xdotool(session, "key Caps_Lock"));
  on_new_thread([] { sync_lock_keys(); });
  EXPECT_EQ(emulated_low_memory[STATUS_BYTE] & CAPS_LOCK_BIT, 0);
  EXPECT_EQ(is_key_down(100301), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LockStatesUnderALayoutTest, ::testing::Values(PLAIN_US, GROUP_ON_CAPS_LIGHT),
                         keyboard_layout_name);

TEST_F(LockKeysTest, ModifierKeysDownInTheServerAreReadFromItsKeyMap) {
  start_server();
  if (!started()) return;
  // By key code: given a right-hand modifier's keysym, xdotool holds the
  // left-hand one as well.
  const std::string right_ctrl = std::to_string(XKeysymToKeycode(session.display, XK_Control_R));
  const std::string left_alt = std::to_string(XKeysymToKeycode(session.display, XK_Alt_L));
  ASSERT_TRUE(xdotool(session, "keydown " + right_ctrl + " keydown " + left_alt + " keydown Scroll_Lock"));
  on_new_thread([] {
    lock_key_state state{};
    ASSERT_TRUE(read_lock_key_state(&state));
    EXPECT_TRUE(state.scroll_lock_key_down);
    EXPECT_FALSE(state.modifiers.left_shift);
    EXPECT_FALSE(state.modifiers.right_shift);
    EXPECT_FALSE(state.modifiers.left_ctrl);
    EXPECT_TRUE(state.modifiers.right_ctrl);
    EXPECT_TRUE(state.modifiers.left_alt);
    EXPECT_FALSE(state.modifiers.right_alt);
  });
  ASSERT_TRUE(xdotool(session, "keyup " + right_ctrl + " keyup " + left_alt + " keyup Scroll_Lock"));
  on_new_thread([] {
    lock_key_state state{};
    ASSERT_TRUE(read_lock_key_state(&state));
    EXPECT_FALSE(state.scroll_lock_key_down);
    EXPECT_FALSE(state.modifiers.right_ctrl);
    EXPECT_FALSE(state.modifiers.left_alt);
  });
}

TEST_F(LockKeysTest, WithoutADisplayEverythingIsReleased) {
  unsetenv("DISPLAY");  // the fixture puts it back
  on_new_thread([] {
    lock_key_state state{};
    state.caps_lock = true;
    EXPECT_FALSE(read_lock_key_state(&state));
    EXPECT_FALSE(state.caps_lock);
  });
}

}  // namespace
