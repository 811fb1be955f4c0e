#include "runtime/display/presenter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "runtime/core/runtime_flags.h"
#include "runtime/display/hardware_image.h"
#include "runtime/display/presentation_state.h"
#include "runtime/display/software_frame.h"
#include "tests/support/gl_recorder.h"

namespace {

struct rect_case {
  int32_t fullscreen;
  int32_t smooth;
  int32_t ww, wh;
  pixel_rect rect;
  float sx, sy;
  int32_t letterbox;
  int32_t presentation_smooth;
};

TEST(DestinationRect, PlacesThe640x400FrameForEachModeAndWindow) {
  const rect_case cases[] = {
      {0, 0, 640, 400, {0, 0, 639, 399}, 1.0f, 1.0f, 0, 0},
      {0, 0, 800, 600, {0, 0, 639, 399}, 1.0f, 1.0f, 0, 0},  // windowed: 1:1 at the top left
      {1, 0, 1920, 1080, {0, 0, 1919, 1079}, 3.0f, 2.7f, 0, 0},
      {1, 1, 1920, 1080, {0, 0, 1919, 1079}, 3.0f, 2.7f, 0, 1},
      {2, 0, 1920, 1080, {96, 0, 1823, 1079}, 2.7f, 2.7f, 1, 0},
      {2, 1, 1920, 1200, {0, 0, 1919, 1199}, 3.0f, 3.0f, 0, 1},  // same aspect: no bars
      {2, 0, 1280, 1024, {0, 112, 1279, 911}, 2.0f, 2.0f, 2, 0},
      {2, 1, 640, 400, {0, 0, 639, 399}, 1.0f, 1.0f, 0, 0},  // equal size: never smoothed
  };
  for (const rect_case& c : cases) {
    presenter_reset();
    fullscreen_mode = c.fullscreen;
    fullscreen_smooth = c.smooth;
    compute_destination_rect(640, 400, c.ww, c.wh);
    EXPECT_EQ(destination_rect.x1, c.rect.x1) << c.fullscreen << " " << c.ww << "x" << c.wh;
    EXPECT_EQ(destination_rect.y1, c.rect.y1) << c.fullscreen << " " << c.ww << "x" << c.wh;
    EXPECT_EQ(destination_rect.x2, c.rect.x2) << c.fullscreen << " " << c.ww << "x" << c.wh;
    EXPECT_EQ(destination_rect.y2, c.rect.y2) << c.fullscreen << " " << c.ww << "x" << c.wh;
    EXPECT_FLOAT_EQ(scale_x, c.sx);
    EXPECT_FLOAT_EQ(scale_y, c.sy);
    EXPECT_EQ(letterbox_mode, c.letterbox);
    EXPECT_EQ(presentation_smooth, c.presentation_smooth);
  }
  presenter_reset();
}

// Window calls recorded instead of made.
struct window_log {
  std::vector<std::pair<int32_t, int32_t>> reshapes;
  int full_screens = 0;
  int redisplays = 0;
  int swaps = 0;
};
window_log* log_of_window = nullptr;

void record_reshape(int32_t w, int32_t h) { log_of_window->reshapes.emplace_back(w, h); }
void record_full_screen() { ++log_of_window->full_screens; }
void record_redisplay() { ++log_of_window->redisplays; }
void record_swap() { ++log_of_window->swaps; }

class Presenter : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_runtime_flags();
    handle_lists_init();
    frame_pool_reset();
    last_finished_order = 0;
    presenter_reset();
    start_recorded_renderer();
    saved_calls = window_calls;
    log_of_window = &log;
    window_calls = {record_reshape, record_full_screen, record_redisplay, record_swap};
    window_reshaped(640, 400);  // the window's first reshape report
  }
  void TearDown() override {
    window_calls = saved_calls;
    if (software_screen_hardware_frame != 0) free_hardware_img(software_screen_hardware_frame);
    end_recorded_renderer();
    frame_pool_reset();
    presenter_reset();
    reset_runtime_flags();
  }

  // A finished 640 x 400 frame in slot `slot` with the given order.
  void finish_frame(int slot, int64_t order, uint32_t colour) {
    frame_slot& s = frame_pool[slot];
    std::free(s.pixels);
    s.pixels = static_cast<uint32_t*>(std::malloc(640 * 400 * 4));
    for (int i = 0; i < 640 * 400; ++i) s.pixels[i] = colour;
    s.width = 640;
    s.height = 400;
    s.capacity = 640 * 400 * 4;
    s.frame_order = order;
    s.state = FRAME_READY;
    last_finished_order = order;
  }

  window_functions saved_calls{};
  window_log log;
};

TEST_F(Presenter, NothingIsDrawnBeforeTheFirstFrame) {
  present_frame();
  EXPECT_EQ(log.swaps, 0);
  EXPECT_EQ(count_gl_calls("glDrawArrays"), 0u);
}

TEST_F(Presenter, NewFrameIsUploadedOnceAndRedrawnOnEveryBuilderPass) {
  finish_frame(0, 1, 0xFFAAAAAA);
  present_frame();
  EXPECT_EQ(frame_pool[0].state.load(), FRAME_SHOWN);
  EXPECT_EQ(count_gl_calls("glTexImage2D"), 1u);
  EXPECT_EQ(count_gl_calls("glDrawArrays"), 1u);
  EXPECT_EQ(log.swaps, 1);
  EXPECT_EQ(last_presented_order, 1);

  present_frame();  // nothing new: no drawing, no swap
  EXPECT_EQ(log.swaps, 1);
  EXPECT_EQ(count_gl_calls("glDrawArrays"), 1u);

  last_finished_order = 2;  // a builder pass that made no frame
  present_frame();
  EXPECT_EQ(log.swaps, 2);
  EXPECT_EQ(count_gl_calls("glDrawArrays"), 2u);
  EXPECT_EQ(count_gl_calls("glTexImage2D"), 1u) << "the same texture is drawn again";
}

TEST_F(Presenter, TakesTheNewestFrameAndFreesOlderOnes) {
  finish_frame(0, 1, 0xFF000000);
  present_frame();
  finish_frame(1, 2, 0xFF111111);
  finish_frame(2, 3, 0xFF222222);
  present_frame();
  EXPECT_EQ(frame_pool[0].state.load(), FRAME_FREE);
  EXPECT_EQ(frame_pool[1].state.load(), FRAME_FREE);
  EXPECT_EQ(frame_pool[2].state.load(), FRAME_SHOWN);
  const std::vector<gl_call> uploads = gl_calls_named("glTexImage2D");
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[1].pixels.at(0), 0xFF222222u);
  EXPECT_EQ(count_gl_calls("glDeleteTextures"), 1u) << "the old frame's texture is deleted";
}

TEST_F(Presenter, NoSwapWhilePaused) {
  finish_frame(0, 1, 0xFF000000);
  pause_request = 1;
  present_frame();
  EXPECT_EQ(log.swaps, 0);
  EXPECT_EQ(count_gl_calls("glDrawArrays"), 1u);
  pause_request = 0;
  last_finished_order = 2;
  present_frame();
  EXPECT_EQ(log.swaps, 1);
}

TEST_F(Presenter, WindowDraggedToAnotherSizeIsResizedBackToTheFrame) {
  finish_frame(0, 1, 0xFF000000);
  present_frame();
  window_reshaped(800, 600);
  present_frame();  // resize_pending alone causes the redraw
  ASSERT_EQ(log.reshapes.size(), 1u);
  EXPECT_EQ(log.reshapes[0], std::make_pair(640, 400));
  EXPECT_EQ(reshape_in_flight, 1);
  EXPECT_GE(log.redisplays, 1);
  // Drawn 1:1 meanwhile.
  EXPECT_EQ(destination_rect.x2, 639);
  EXPECT_EQ(destination_rect.y2, 399);
}

TEST_F(Presenter, FullscreenRequestWaitsForTheFirstReshapeReport) {
  presenter_reset();  // before any reshape report
  finish_frame(0, 1, 0xFF000000);
  fullscreen_request = 1;
  present_frame();
  EXPECT_EQ(log.full_screens, 0);
  EXPECT_EQ(fullscreen_request.load(), 1);
  window_reshaped(640, 400);
  present_frame();
  EXPECT_EQ(log.full_screens, 1);
  EXPECT_EQ(fullscreen_mode.load(), 1);
  EXPECT_EQ(fullscreen_request.load(), -1);
}

TEST_F(Presenter, FullscreenCycleEntersOnceAndLeavesByResizing) {
  finish_frame(0, 1, 0xFF000000);
  fullscreen_request = 1;
  present_frame();
  window_reshaped(1920, 1080);
  fullscreen_request = 2;  // stretched -> square pixels: no window call
  present_frame();
  EXPECT_EQ(log.full_screens, 1);
  EXPECT_EQ(fullscreen_mode.load(), 2);
  EXPECT_EQ(letterbox_mode, LETTERBOX_LEFT_RIGHT);
  EXPECT_EQ(destination_rect.x1, 96);
  // The bars are drawn after the frame, without blending.
  const std::vector<gl_call> draws = gl_calls_named("glDrawArrays");
  ASSERT_GE(draws.size(), 2u);
  EXPECT_FALSE(draws.back().state.blend);
  EXPECT_TRUE(log.reshapes.empty());
  fullscreen_request = 0;
  present_frame();
  ASSERT_EQ(log.reshapes.size(), 1u);
  EXPECT_EQ(log.reshapes[0], std::make_pair(640, 400));
  EXPECT_EQ(fullscreen_mode.load(), 0);
  EXPECT_EQ(reshape_in_flight, 1);
}

}  // namespace
