// The fullscreen key (Alt+Enter) and the request it leaves for the presenter.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

#include "runtime/core/runtime_flags.h"
#include "runtime/display/presenter.h"
#include "runtime/keyboard/key_codes.h"
#include "runtime/keyboard/key_queues.h"
#include "tests/support/runtime_setup.h"

namespace {

int no_modifiers() { return 0; }

class FullscreenKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_runtime(); }
  void TearDown() override {
    keyboard_state_reset();
    reset_runtime_flags();
    presenter_reset();
  }
  void fresh_keyboard() {
    keyboard_state_reset();
    read_key_modifiers = no_modifiers;
    reset_runtime_flags();
  }
};

// The presenter may carry out a request late (a window manager slow to
// answer): each press steps on from the request still pending, so the
// cycle is the same whichever presses the presenter saw in between.
TEST_F(FullscreenKeyTest, StepsOnFromARequestStillPending) {
  struct mode_and_smooth {
    int32_t mode;
    int32_t smooth;
  };
  const mode_and_smooth cycle[] = {
      {FULLSCREEN_STRETCHED, 0},     {FULLSCREEN_STRETCHED, 1}, {FULLSCREEN_SQUARE_PIXELS, 0},
      {FULLSCREEN_SQUARE_PIXELS, 1}, {FULLSCREEN_WINDOWED, 1},  {FULLSCREEN_STRETCHED, 0},
  };
  // Bit i set: the presenter carries out the request after press i + 1.
  const uint32_t applied_after[] = {0b000000, 0b111111, 0b000010, 0b000101, 0b001000, 0b010000};
  for (const uint32_t applied : applied_after) {
    fresh_keyboard();
    fullscreen_mode = FULLSCREEN_WINDOWED;
    fullscreen_request = FULLSCREEN_NONE_REQUESTED;
    fullscreen_smooth = 0;
    key_press(KEY_LEFT_ALT);
    for (size_t i = 0; i < std::size(cycle); ++i) {
      key_press(13);
      key_release(13);
      // What the presenter will show once it has caught up.
      const int32_t request = fullscreen_request.load();
      const int32_t shown = request != FULLSCREEN_NONE_REQUESTED ? request : fullscreen_mode.load();
      EXPECT_EQ(shown, cycle[i].mode) << "press " << i + 1 << ", presenter pattern " << applied;
      EXPECT_EQ(fullscreen_smooth.load(), cycle[i].smooth) << "press " << i + 1 << ", presenter pattern " << applied;
      if ((applied >> i & 1u) != 0 && request != FULLSCREEN_NONE_REQUESTED) {
        fullscreen_mode = request;
        fullscreen_request = FULLSCREEN_NONE_REQUESTED;
      }
    }
  }
}

}  // namespace
