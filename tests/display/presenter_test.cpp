#include "runtime/display/presenter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/runtime_flags.h"
#include "runtime/display/hardware_image.h"
#include "runtime/display/presentation_state.h"
#include "runtime/display/software_frame.h"
#include "tests/support/gl_recorder.h"
#include "tests/support/runtime_setup.h"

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
  reset_runtime_flags();  // the fullscreen words
}

// Window calls recorded instead of made.
struct window_log {
  std::vector<std::pair<int32_t, int32_t>> reshapes;
  int full_screens = 0;
  int redisplays = 0;
  int swaps = 0;
  std::vector<std::pair<int32_t, int32_t>> fixed_sizes;  // 0 x 0: lifted
  std::vector<std::string> order;                         // "reshape", "full screen", "fix WxH"
};
window_log* log_of_window = nullptr;

void record_reshape(int32_t w, int32_t h) {
  log_of_window->reshapes.emplace_back(w, h);
  log_of_window->order.push_back("reshape");
}
void record_full_screen() {
  ++log_of_window->full_screens;
  log_of_window->order.push_back("full screen");
}
void record_redisplay() { ++log_of_window->redisplays; }
void record_swap() { ++log_of_window->swaps; }
void record_fixed_size(int32_t w, int32_t h) {
  log_of_window->fixed_sizes.emplace_back(w, h);
  log_of_window->order.push_back("fix " + std::to_string(w) + "x" + std::to_string(h));
}
int64_t test_now_ms = 0;
int64_t test_clock() { return test_now_ms; }

class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_runtime();
    last_finished_order = 0;
    start_recorded_renderer();
    log_of_window = &log;
    test_now_ms = 0;
    window_calls = {record_reshape, record_full_screen, record_redisplay, record_swap, test_clock, record_fixed_size};
    window_reshaped(640, 400);  // the window's first reshape report
  }
  void TearDown() override {
    if (software_screen_hardware_frame != 0) free_hardware_img(software_screen_hardware_frame);
    end_recorded_renderer();
    reset_runtime();
  }

  // A finished 640 x 400 frame in slot `slot` with the given order.
  void finish_frame(int slot, int64_t order, uint32_t colour) {
    fill(slot, colour);
    frame_pool[slot].frame_order = order;
    frame_pool[slot].state = FRAME_READY;
    last_finished_order = order;
  }

  // A builder pass that makes a frame of one colour, taking its slot as
  // the builder does; the slot, -1 when none was to be had.
  int build_frame(uint32_t colour, int32_t width = 640, int32_t height = 400) {
    const int slot = frame_slot_take();
    if (slot < 0) return slot;
    fill(slot, colour, width, height);
    frame_slot_finish(slot);
    return slot;
  }

  void fill(int slot, uint32_t colour, int32_t width = 640, int32_t height = 400) {
    frame_slot& s = frame_pool[slot];
    std::free(s.pixels);
    s.pixels = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(width) * height * 4));
    for (int i = 0; i < width * height; ++i) s.pixels[i] = colour;
    s.width = width;
    s.height = height;
    s.capacity = width * height * 4;
  }

  // A builder pass that made no frame, and a draw of the same frame (an
  // exposure).
  void redraw_without_a_new_frame() {
    last_finished_order = last_finished_order.load() + 1;
    present_frame();
  }

  // The texture the last draw of the frame layer sampled.
  GLuint drawn_texture() {
    const std::vector<gl_call> draws = gl_calls_named("glDrawArrays");
    return draws.empty() ? 0 : draws.back().state.bound_texture;
  }

  window_log log;
};

TEST_F(PresenterTest, NothingIsDrawnBeforeTheFirstFrame) {
  present_frame();
  EXPECT_EQ(log.swaps, 0);
  EXPECT_EQ(count_gl_calls("glDrawArrays"), 0u);
}

// The redisplay timer posts a draw only for something new; every call made
// anyway is the window system's (an exposure) and draws the same texture again.
TEST_F(PresenterTest, NewFrameIsUploadedOnceAndAnExposureDrawsItAgain) {
  finish_frame(0, 1, 0xFFAAAAAA);
  EXPECT_TRUE(presenter_wants_redisplay());
  present_frame();
  EXPECT_EQ(frame_pool[0].state.load(), FRAME_SHOWN);
  EXPECT_EQ(count_gl_calls("glTexImage2D"), 1u);
  EXPECT_EQ(count_gl_calls("glDrawArrays"), 1u);
  EXPECT_EQ(log.swaps, 1);
  EXPECT_EQ(last_presented_order, 1);
  EXPECT_FALSE(presenter_wants_redisplay()) << "nothing new after the draw";

  last_finished_order = 2;  // a builder pass that made no frame
  EXPECT_FALSE(presenter_wants_redisplay()) << "a pass without a frame is nothing to show";
  present_frame();  // an exposure
  EXPECT_EQ(log.swaps, 2);
  EXPECT_EQ(count_gl_calls("glDrawArrays"), 2u);
  EXPECT_EQ(count_gl_calls("glTexImage2D"), 1u) << "the same texture is drawn again";
  EXPECT_FALSE(presenter_wants_redisplay());
}

// What makes the timer post a draw, after a first frame was shown.
TEST_F(PresenterTest, RedisplayIsWantedExactlyWhenSomethingIsNew) {
  struct news_case {
    const char* what;
    std::function<void()> make;
    bool wanted;
  };
  const news_case cases[] = {
      {"nothing", [] {}, false},
      {"builder passes without a frame", [] { last_finished_order = last_finished_order.load() + 5; },
       false},
      {"a new frame", [this] { ASSERT_GE(build_frame(0xFF202020), 0); }, true},
      {"a fullscreen request", [] { fullscreen_request = FULLSCREEN_STRETCHED; }, true},
      {"a reshape report", [] { window_reshaped(640, 400); }, true},
      {"paused, a frame built while the program ran",
       [this] {
         pause_request = 1;
         ASSERT_GE(build_frame(0xFF303030), 0);
       },
       false},
      {"paused, the program held, a frame of an earlier hold",
       [this] {
         pause_request = 1;
         program_holds = 3;
         const int slot = build_frame(0xFF404040);
         ASSERT_GE(slot, 0);
         frame_pool[slot].hold_stamp = 1;
       },
       false},
      {"paused, the program held, a frame of this hold",
       [this] {
         pause_request = 1;
         program_holds = 3;
         const int slot = build_frame(0xFF505050);
         ASSERT_GE(slot, 0);
         frame_pool[slot].hold_stamp = 3;
       },
       true},
  };
  for (const news_case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ASSERT_GE(build_frame(0xFF101010), 0);
    present_frame();
    ASSERT_FALSE(presenter_wants_redisplay());
    c.make();
    EXPECT_EQ(presenter_wants_redisplay(), c.wanted);
  }
}

TEST_F(PresenterTest, TakesTheNewestFrameAndFreesOlderOnes) {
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

// While paused every call is an expose or a reshape (the redisplay timer
// posts nothing): each shows the picture of the pause's start again, while
// the builder goes on making frames in the other two slots.
TEST_F(PresenterTest, WhilePausedEveryCallShowsThePictureOfThePausesStartAndNewerFramesWait) {
  const int kept_slot = build_frame(0xFF101010);
  ASSERT_GE(kept_slot, 0);
  present_frame();
  ASSERT_EQ(log.swaps, 1);
  const GLuint kept_texture = drawn_texture();
  ASSERT_EQ(frame_pool[kept_slot].state.load(), FRAME_SHOWN);

  pause_request = 1;
  int64_t newest = 0;
  for (uint32_t pass = 1; pass <= 10; ++pass) {
    ASSERT_GE(build_frame(0xFF000000 + pass), 0) << "the pool ran dry on pass " << pass;
    newest = last_finished_order.load();
    clear_recorded_gl_calls();
    present_frame();
    ASSERT_EQ(log.swaps, 1 + static_cast<int>(pass)) << "an expose while paused left the window damaged";
    ASSERT_EQ(count_gl_calls("glTexImage2D"), 0u) << "a newer frame was taken while paused";
    ASSERT_EQ(drawn_texture(), kept_texture);
    ASSERT_EQ(frame_pool[kept_slot].state.load(), FRAME_SHOWN);
  }
  window_reshaped(640, 400);  // a reshape report while paused is drawn the same way
  present_frame();
  EXPECT_EQ(log.swaps, 12);
  EXPECT_EQ(drawn_texture(), kept_texture);
  EXPECT_EQ(log.redisplays, 0);

  pause_request = 0;
  clear_recorded_gl_calls();
  present_frame();
  EXPECT_EQ(log.swaps, 13);
  const std::vector<gl_call> uploads = gl_calls_named("glTexImage2D");
  ASSERT_EQ(uploads.size(), 1u) << "the newest frame did not show after the pause";
  EXPECT_EQ(uploads[0].pixels.at(0), 0xFF00000Au);
  EXPECT_EQ(last_presented_order, newest);
  EXPECT_EQ(frame_pool[kept_slot].state.load(), FRAME_FREE);
}

// The frame on screen when the pause began may have been built while the
// program scrolled; the builder stamps each frame with program_holds as its
// pass began. Paused, the presenter takes the first frame of the current
// hold (odd), and no other, until the pause ends.
TEST_F(PresenterTest, WhilePausedTheFirstFrameBuiltInTheHoldIsTakenAndKept) {
  const int torn_slot = build_frame(0xFF101010);
  ASSERT_GE(torn_slot, 0);
  present_frame();
  const GLuint torn_texture = drawn_texture();

  pause_request = 1;
  program_holds = 4;  // a pause ended before: even, the program runs
  ASSERT_GE(build_frame(0xFF202020), 0);  // built before this hold
  EXPECT_FALSE(presenter_wants_redisplay());
  present_frame();
  EXPECT_EQ(drawn_texture(), torn_texture) << "a frame built while the program ran was taken";

  program_holds = 5;  // check_events holds the program thread
  const int before_hold = build_frame(0xFF303030);
  ASSERT_GE(before_hold, 0);
  frame_pool[before_hold].hold_stamp = 4;  // its pass began before the hold
  EXPECT_FALSE(presenter_wants_redisplay());
  clear_recorded_gl_calls();
  present_frame();
  EXPECT_EQ(drawn_texture(), torn_texture);
  EXPECT_EQ(count_gl_calls("glTexImage2D"), 0u);

  const int held = build_frame(0xFF404040);
  ASSERT_GE(held, 0);
  frame_pool[held].hold_stamp = 5;
  EXPECT_TRUE(presenter_wants_redisplay());
  clear_recorded_gl_calls();
  present_frame();
  std::vector<gl_call> uploads = gl_calls_named("glTexImage2D");
  ASSERT_EQ(uploads.size(), 1u) << "the frame built in the hold was not taken";
  EXPECT_EQ(uploads[0].pixels.at(0), 0xFF404040u);
  EXPECT_EQ(frame_pool[held].state.load(), FRAME_SHOWN);
  EXPECT_EQ(frame_pool[torn_slot].state.load(), FRAME_FREE);
  EXPECT_FALSE(presenter_wants_redisplay());
  const GLuint held_texture = drawn_texture();

  // A later frame of the same hold (a blink phase) waits: the picture stays.
  for (uint32_t pass = 1; pass <= 4; ++pass) {
    const int later = build_frame(0xFF500000 + pass);
    ASSERT_GE(later, 0) << "the pool ran dry on pass " << pass;
    frame_pool[later].hold_stamp = 5;
    EXPECT_FALSE(presenter_wants_redisplay());
    clear_recorded_gl_calls();
    present_frame();
    EXPECT_EQ(count_gl_calls("glTexImage2D"), 0u) << "pass " << pass;
    EXPECT_EQ(drawn_texture(), held_texture) << "pass " << pass;
  }
  EXPECT_EQ(log.redisplays, 0);

  pause_request = 0;
  clear_recorded_gl_calls();
  present_frame();
  uploads = gl_calls_named("glTexImage2D");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].pixels.at(0), 0xFF500004u) << "the newest frame did not show after the pause";
}

TEST_F(PresenterTest, PausedBeforeTheFirstFrameShowsNothing) {
  pause_request = 1;
  const int slot = build_frame(0xFF101010);
  ASSERT_GE(slot, 0);
  present_frame();
  EXPECT_EQ(log.swaps, 0);
  EXPECT_EQ(count_gl_calls("glDrawArrays"), 0u);
  EXPECT_EQ(frame_pool[slot].state.load(), FRAME_READY);
}

// Asking again on every call while the report is on its way must not post
// redisplays while paused: each would redraw and ask again, for as long as
// the report takes, or for ever when the size is refused.
TEST_F(PresenterTest, WindowDraggedWhilePausedIsResizedBackWithoutPostingRedisplays) {
  ASSERT_GE(build_frame(0xFF101010), 0);
  present_frame();
  pause_request = 1;
  window_reshaped(800, 600);
  present_frame();
  ASSERT_EQ(log.reshapes.size(), 1u);
  EXPECT_EQ(log.reshapes[0], std::make_pair(640, 400));
  EXPECT_EQ(log.redisplays, 0);
  EXPECT_EQ(log.swaps, 2);
}

TEST_F(PresenterTest, WindowDraggedToAnotherSizeIsResizedBackToTheFrame) {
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

// A tiling window manager, or a maximised window: the window keeps a size
// the presenter did not ask for, and answers every ask with no new size.
// Each change (a new window size reported, a new frame size) is asked back
// once; redraws in between ask nothing.
TEST_F(PresenterTest, RefusedWindowSizeIsAskedForOncePerChange) {
  constexpr int REDRAWS = 40;
  ASSERT_GE(build_frame(0xFF101010), 0);
  present_frame();
  EXPECT_TRUE(log.reshapes.empty());
  struct change {
    const char* what;
    int32_t window_w, window_h;  // reported; 0 x 0: none
    int32_t frame_w, frame_h;    // a new frame of this size; 0 x 0: none
    size_t asks_after;
    std::pair<int32_t, int32_t> last_ask;
  };
  const change changes[] = {
      {"tiled", 508, 748, 0, 0, 1, {640, 400}},
      {"the same size reported again", 508, 748, 0, 0, 1, {640, 400}},
      {"maximised", 1024, 768, 0, 0, 2, {640, 400}},
      {"a new frame size", 0, 0, 320, 200, 3, {320, 200}},
      {"back to the old frame size", 0, 0, 640, 400, 4, {640, 400}},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.what);
    if (c.window_w != 0) window_reshaped(c.window_w, c.window_h);
    if (c.frame_w != 0) {
      ASSERT_GE(build_frame(0xFF202020, c.frame_w, c.frame_h), 0);
    }
    present_frame();
    for (int i = 0; i < REDRAWS; ++i) redraw_without_a_new_frame();
    test_now_ms += RESHAPE_WAIT_MS;  // the wait for a report is long over
    for (int i = 0; i < REDRAWS; ++i) redraw_without_a_new_frame();
    ASSERT_EQ(log.reshapes.size(), c.asks_after);
    EXPECT_EQ(log.reshapes.back(), c.last_ask);
  }
}

// A window of one size says so: minimum and maximum size hints at the frame
// size while windowed, lifted before fullscreen is asked for and set again
// when it is left; only changes reach the window manager.
TEST_F(PresenterTest, WindowedWindowHasOneSizeAndFullscreenLiftsIt) {
  ASSERT_GE(build_frame(0xFF101010), 0);
  present_frame();
  redraw_without_a_new_frame();
  EXPECT_EQ(log.order, std::vector<std::string>({"fix 640x400"}));

  fullscreen_request = FULLSCREEN_STRETCHED;
  present_frame();
  window_reshaped(1920, 1080);
  redraw_without_a_new_frame();
  fullscreen_request = FULLSCREEN_SQUARE_PIXELS;  // no window call
  present_frame();
  fullscreen_request = FULLSCREEN_WINDOWED;
  present_frame();
  window_reshaped(640, 400);
  redraw_without_a_new_frame();
  ASSERT_GE(build_frame(0xFF202020, 320, 200), 0);
  present_frame();
  window_reshaped(320, 200);
  redraw_without_a_new_frame();
  EXPECT_EQ(log.order, std::vector<std::string>({"fix 640x400", "fix 0x0", "full screen", "reshape", "fix 640x400",
                                                 "fix 320x200", "reshape"}));
}

// freeglut calls the display callback no more for a window one pixel high
// or wide: the size is put back where the reshape is reported. In
// fullscreen, or with a request on its way, a reported size is left alone.
TEST_F(PresenterTest, WindowSqueezedToOnePixelIsAskedBackWhenTheReshapeIsReported) {
  ASSERT_GE(build_frame(0xFF101010), 0);
  present_frame();
  const std::pair<int32_t, int32_t> squeezed[] = {{640, 1}, {1, 400}, {300, 1}, {1, 1}};
  for (const auto& size : squeezed) {
    const size_t asks = log.reshapes.size();
    window_reshaped(size.first, size.second);
    ASSERT_EQ(log.reshapes.size(), asks + 1) << size.first << "x" << size.second << " was not asked back";
    EXPECT_EQ(log.reshapes.back(), std::make_pair(640, 400));
  }
  window_reshaped(640, 400);
  const size_t asks = log.reshapes.size();
  fullscreen_request = FULLSCREEN_STRETCHED;
  window_reshaped(640, 1);
  present_frame();
  window_reshaped(1920, 1080);
  EXPECT_EQ(log.reshapes.size(), asks) << "a size was asked for on the way to fullscreen";
}

TEST_F(PresenterTest, FullscreenRequestWaitsForTheFirstReshapeReport) {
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

TEST_F(PresenterTest, FullscreenCycleEntersOnceAndLeavesByResizing) {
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

struct bar_case {
  int32_t ww, wh;
  std::vector<pixel_rect> bars;  // inclusive corners, in drawing order
};

// Square pixels on screens a little or a lot off the frame's aspect: a bar
// of no width paints nothing, bars of one or more pixels are drawn exactly.
TEST_F(PresenterTest, LetterboxBarsOfNoAreaAreLeftOut) {
  const bar_case cases[] = {
      {1601, 1000, {{1600, 0, 1600, 999}}},                      // left bar 0, right bar 1 pixel
      {1602, 1000, {{0, 0, 0, 999}, {1601, 0, 1601, 999}}},      // 1 pixel each
      {1920, 1080, {{0, 0, 95, 1079}, {1824, 0, 1919, 1079}}},   // 96 pixels each
      {640, 401, {{0, 400, 639, 400}}},                          // top bar 0, bottom bar 1 row
      {1280, 1024, {{0, 0, 1279, 111}, {0, 912, 1279, 1023}}},   // 112 rows each
  };
  finish_frame(0, 1, 0xFF808080);
  fullscreen_mode = FULLSCREEN_SQUARE_PIXELS;
  for (const bar_case& c : cases) {
    window_reshaped(c.ww, c.wh);
    clear_recorded_gl_calls();
    present_frame();
    const std::vector<gl_call> draws = gl_calls_named("glDrawArrays");
    ASSERT_EQ(draws.size(), 2u) << c.ww << "x" << c.wh << ": the frame, then the bars";
    std::vector<float> expected;
    for (const pixel_rect& r : c.bars) {
      const float x1 = static_cast<float>(r.x1), y1 = static_cast<float>(r.y1);
      const float x2 = static_cast<float>(r.x2 + 1), y2 = static_cast<float>(r.y2 + 1);
      expected.insert(expected.end(), {x1, y1, x2, y1, x1, y2, x1, y2, x2, y1, x2, y2});
    }
    ASSERT_EQ(draws[1].vertices.size(), expected.size()) << c.ww << "x" << c.wh;
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_FLOAT_EQ(draws[1].vertices[i], expected[i]) << c.ww << "x" << c.wh << " float " << i;
  }
}

// On a screen of the frame's size fullscreen changes no size, so leaving it
// brings no reshape report: nothing may wait for one.
TEST_F(PresenterTest, LeavingFullscreenAtTheSameSizeWaitsForNoReport) {
  finish_frame(0, 1, 0xFF000000);
  fullscreen_request = FULLSCREEN_STRETCHED;
  present_frame();
  ASSERT_EQ(log.full_screens, 1);
  fullscreen_request = FULLSCREEN_WINDOWED;
  present_frame();
  ASSERT_EQ(log.reshapes.size(), 1u);
  EXPECT_EQ(reshape_in_flight, 0);
  fullscreen_request = FULLSCREEN_STRETCHED;
  present_frame();
  EXPECT_EQ(log.full_screens, 2) << "the next request waits for a report that never comes";
  EXPECT_EQ(fullscreen_request.load(), FULLSCREEN_NONE_REQUESTED);
}

// A window manager that refuses the size sends no report: after
// RESHAPE_WAIT_MS the next request goes through, and the presenter stops
// redrawing on every call for the request it could not take.
TEST_F(PresenterTest, RefusedSizeIsWaitedForOnlyABoundedTime) {
  finish_frame(0, 1, 0xFF000000);
  fullscreen_request = FULLSCREEN_STRETCHED;
  present_frame();
  window_reshaped(1920, 1080);
  present_frame();
  test_now_ms = 1000;
  fullscreen_request = FULLSCREEN_WINDOWED;
  present_frame();
  ASSERT_EQ(log.reshapes.size(), 1u);
  ASSERT_EQ(reshape_in_flight, 1);

  fullscreen_request = FULLSCREEN_STRETCHED;  // no report came
  test_now_ms = 1000 + RESHAPE_WAIT_MS - 1;
  present_frame();
  EXPECT_EQ(log.full_screens, 1) << "taken before the wait was over";
  EXPECT_EQ(fullscreen_request.load(), FULLSCREEN_STRETCHED);
  test_now_ms = 1000 + RESHAPE_WAIT_MS;
  present_frame();
  EXPECT_EQ(log.full_screens, 2);
  EXPECT_EQ(fullscreen_request.load(), FULLSCREEN_NONE_REQUESTED);
  EXPECT_FALSE(presenter_wants_redisplay()) << "still drawing with nothing new";
}

}  // namespace
