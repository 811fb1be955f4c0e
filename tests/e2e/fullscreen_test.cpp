// Alt+Enter end to end: the pixels of each fullscreen mode and of the
// restored window. The screen sizes make the scales whole numbers, so every
// frame pixel of a sharp mode is an exact block of window pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/expected_screen.h"
#include "tests/support/x_session.h"
#include "tests/support/program_on_x.h"

namespace {
constexpr int POLL_MS = 30;
constexpr int FRAME_WIDTH = 640;
constexpr int FRAME_HEIGHT = 400;
constexpr uint32_t TEXT_GREY = 0xAAAAAA;
// A linear sample at most this far (in texels) from where the test puts it
// still counts as taken between the same frame pixels.
constexpr double SAMPLE_SLACK = 0.1;
constexpr int CHANNEL_SLACK = 2;  // rounding of the filtered value
// The prompt's glyph edges give thousands of in-between pixels when smoothed.
constexpr int MIN_SMOOTHED_PIXELS = 500;
const std::vector<std::string> PROMPT = {"how many to loop", "? "};
const expected_cursor CURSOR_ON = {3, 2, true};
const expected_cursor CURSOR_OFF = {3, 2, false};


// The frame pixels a linear sample for window position p (along one axis)
// is taken between: texel centres at i + 0.5, the renderer's coordinates a
// hundredth of a texel inside the edges.
void sample_span(int p, int start, int extent, int texels, int* first, int* last) {
  const double t = 0.01 + (p - start + 0.5) / extent * (texels - 0.02) - 0.5;
  *first = std::clamp(static_cast<int>(std::floor(t - SAMPLE_SLACK)), 0, texels - 1);
  *last = std::clamp(static_cast<int>(std::floor(t + SAMPLE_SLACK)) + 1, 0, texels - 1);
}

// A smoothed picture: inside the placement every pixel lies, channel by
// channel, between the darkest and brightest frame pixels it is filtered
// from (either cursor phase); outside it is black. `in_between` counts the
// pixels that are neither black nor text grey.
bool smoothed_matches(const screenshot& shot, const screenshot& on, const screenshot& off, placement at,
                      int* in_between, std::string* why) {
  *in_between = 0;
  for (int y = 0; y < shot.height; ++y) {
    int row_first = 0, row_last = 0;
    sample_span(y, at.y1, at.height, FRAME_HEIGHT, &row_first, &row_last);
    for (int x = 0; x < shot.width; ++x) {
      const uint32_t pixel = shot.at(x, y);
      const bool inside = x >= at.x1 && x < at.x1 + at.width && y >= at.y1 && y < at.y1 + at.height;
      char text[128];
      if (!inside) {
        if (pixel == 0) continue;
        std::snprintf(text, sizeof text, "(%d, %d) outside the picture is %06X, not black", x, y, pixel);
        *why = text;
        return false;
      }
      if (pixel != 0 && pixel != TEXT_GREY) ++*in_between;
      int column_first = 0, column_last = 0;
      sample_span(x, at.x1, at.width, FRAME_WIDTH, &column_first, &column_last);
      for (int shift = 0; shift <= 16; shift += 8) {
        int low = 255, high = 0;
        for (const screenshot* frame : {&on, &off})
          for (int v = row_first; v <= row_last; ++v)
            for (int u = column_first; u <= column_last; ++u) {
              low = std::min(low, channel(frame->at(u, v), shift));
              high = std::max(high, channel(frame->at(u, v), shift));
            }
        const int value = channel(pixel, shift);
        if (value >= low - CHANNEL_SLACK && value <= high + CHANNEL_SLACK) continue;
        std::snprintf(text, sizeof text, "(%d, %d) is %06X, outside the frame pixels %d-%d x %d-%d around it", x, y,
                      pixel, column_first, column_last, row_first, row_last);
        *why = text;
        return false;
      }
    }
  }
  return true;
}

class FullscreenModesTest : public program_on_x<> {
 protected:
  // The screen size is the test's: it starts the program itself.
  void SetUp() override {}

  // The program at its prompt on a screen of width x height.
  void start(int width, int height) {
    screen_width = width;
    screen_height = height;
    program_on_x::SetUp();
    if (!started()) return;
    ASSERT_TRUE(window_shows(session, window, PROMPT, 3, 2, PICTURE_WAIT_MS, &difference)) << difference;
  }

  void press_alt_enter() { ASSERT_TRUE(type_keys(session, window, "key alt+Return")); }

  // Waits until the window covers the screen and shows the frame as blocks
  // at `at` (either cursor phase).
  bool shows_blocks(placement at) {
    const screenshot on = in_blocks(frame_on, screen_width, screen_height, at);
    const screenshot off = in_blocks(frame_off, screen_width, screen_height, at);
    const int64_t deadline = clock_ms() + PICTURE_WAIT_MS;
    do {
      const screenshot shot = grab_window(session, window);
      if (count_differences(shot, on, &difference) == 0 || count_differences(shot, off, &difference) == 0)
        return true;
      sleep_ms(POLL_MS);
    } while (clock_ms() < deadline);
    return false;
  }

  // Waits until the window covers the screen and shows the frame filtered
  // onto `at`: smoothed (many pixels between black and grey) or, when
  // `sharp`, sampled at the nearest frame pixel (none between them), at any
  // scale.
  bool shows_filtered(placement at, bool sharp) {
    const int64_t deadline = clock_ms() + PICTURE_WAIT_MS;
    do {
      const screenshot shot = grab_window(session, window);
      int in_between = 0;
      if (shot.width != screen_width || shot.height != screen_height) {
        difference = "size " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
      } else if (smoothed_matches(shot, frame_on, frame_off, at, &in_between, &difference)) {
        if (sharp ? in_between == 0 : in_between >= MIN_SMOOTHED_PIXELS) return true;
        difference = std::to_string(in_between) + " pixels between black and grey: " +
                     (sharp ? "smoothed" : "not smoothed");
      }
      sleep_ms(POLL_MS);
    } while (clock_ms() < deadline);
    return false;
  }
  bool shows_smoothed(placement at) { return shows_filtered(at, false); }

  const screenshot frame_on = expected_screen(PROMPT, CURSOR_ON);
  const screenshot frame_off = expected_screen(PROMPT, CURSOR_OFF);
  std::string difference;
};

// 2560 x 1200: stretched, each frame pixel is 4 x 3; with square pixels it
// is 3 x 3 in the middle 1920 columns, with black bars of 320 either side.
TEST_F(FullscreenModesTest, FiveAltEnterPressesShowEachModeThenTheWindowAgain) {
  start(2560, 1200);
  if (IsSkipped() || HasFatalFailure()) return;
  const placement whole = {0, 0, 2560, 1200};
  const placement centred = {320, 0, 1920, 1200};
  press_alt_enter();
  EXPECT_TRUE(shows_blocks(whole)) << "stretched: " << difference;
  press_alt_enter();
  EXPECT_TRUE(shows_smoothed(whole)) << "stretched smoothly: " << difference;
  press_alt_enter();
  EXPECT_TRUE(shows_blocks(centred)) << "square pixels: " << difference;
  press_alt_enter();
  EXPECT_TRUE(shows_smoothed(centred)) << "square pixels smoothly: " << difference;
  press_alt_enter();
  EXPECT_TRUE(window_shows(session, window, PROMPT, 3, 2, PICTURE_WAIT_MS, &difference)) << "windowed: " << difference;
  const window_geometry g = geometry_of(session, window);
  EXPECT_EQ(g.width, FRAME_WIDTH);
  EXPECT_EQ(g.height, FRAME_HEIGHT);
}

// 1921 x 1200 with square pixels: the frame fills columns 0-1919 in 3 x 3
// blocks; the left bar has no width and must not paint column 0, the right
// bar is the one column 1920.
TEST_F(FullscreenModesTest, EmptyBarLeavesTheFramesFirstColumnAndTheOnePixelBarIsBlack) {
  bool first_column_lit = false;
  for (int y = 0; y < FRAME_HEIGHT; ++y) first_column_lit |= frame_on.at(0, y) != 0;
  ASSERT_TRUE(first_column_lit) << "the prompt leaves frame column 0 black: the test cannot see the bar";
  start(1921, 1200);
  if (IsSkipped() || HasFatalFailure()) return;
  const placement whole = {0, 0, 1921, 1200};
  press_alt_enter();
  EXPECT_TRUE(shows_filtered(whole, true)) << "stretched: " << difference;
  press_alt_enter();
  EXPECT_TRUE(shows_smoothed(whole)) << "stretched smoothly: " << difference;
  press_alt_enter();
  EXPECT_TRUE(shows_blocks({0, 0, 1920, 1200})) << "square pixels: " << difference;
}

}  // namespace
