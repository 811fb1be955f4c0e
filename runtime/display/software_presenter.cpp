/*
 * Runs a window without GL by plugging its own drawing and window calls into the shared presenter.
 * One loop drains window events, runs a timed tick and calls present_frame at most once per pass.
 * Events and ticks ask for that call through redisplay_posted, so several requests collapse into
 * one draw. Painting scales the frame into a picture kept between calls, and the swap puts that
 * picture in the window only if it was repainted. The file-level state is unlocked and belongs to
 * the window thread.
 */
#include "runtime/display/software_presenter.h"

#include "runtime/display/fonts/fonts.h"
#include "runtime/display/frame_scaler.h"
#include "runtime/display/presentation_state.h"
#include "runtime/display/presenter.h"
#include "runtime/display/software_frame.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/x_connection.h"
#include "runtime/platform/x_frame_window.h"

namespace {
constexpr int32_t TEXT_COLOURS = 16;  // the text screen's colours, first in the palette
constexpr uint32_t RGB_MASK = 0x00FFFFFF;
constexpr int64_t FIRST_TICK_MS = 8;
constexpr size_t FAILURE_TEXT_LENGTH = 256;

// The window's picture and what it shows (window thread only).
uint32_t* picture = nullptr;
int32_t picture_width = 0;
int32_t picture_height = 0;
bool picture_current = false;  // it holds the painted frame below
bool picture_unshown = false;  // painted since the last put
const uint32_t* painted_pixels = nullptr;
int32_t painted_width = 0;
int32_t painted_height = 0;
pixel_rect painted_place = {0, 0, 0, 0};
int32_t painted_smooth = 0;

bool redisplay_posted = false;

bool same_place(const pixel_rect& a, const pixel_rect& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

void software_reshape(int32_t width, int32_t height) { x_frame_window_resize(width, height); }
void software_full_screen() { x_frame_window_full_screen(); }
void software_post_redisplay() { redisplay_posted = true; }
void software_fix_size(int32_t width, int32_t height) { x_frame_window_fix_size(width, height); }

// The swap: the picture goes to the window only when it changed.
void software_swap() {
  if (!picture_unshown) return;
  x_frame_window_put(0, 0, picture_width, picture_height);
  picture_unshown = false;
}

void on_event(const x_frame_event& event, const software_window_hooks& hooks) {
  switch (event.kind) {
    case X_FRAME_EVENT_RESIZED:
      window_reshaped(event.width, event.height);
      redisplay_posted = true;
      break;
    case X_FRAME_EVENT_EXPOSED:
      // Shown again from the last picture; before the first, the presenter draws.
      if (picture_current)
        x_frame_window_put(event.x, event.y, event.width, event.height);
      else
        redisplay_posted = true;
      break;
    case X_FRAME_EVENT_CLOSE:
      hooks.close_asked();
      break;
    case X_FRAME_EVENT_KEY:
      hooks.keys_waiting();
      break;
    case X_FRAME_EVENT_DESTROYED:
      x_window_destroyed();
      break;
    default:
      break;
  }
}
}  // namespace

void paint_frame_in_software(const frame_slot& frame, bool new_frame) {
  uint32_t* pixels = x_frame_window_picture(window_width, window_height);
  if (pixels == nullptr) return;
  // A different buffer or size does not hold the painted frame, so clearing picture_current forces
  // the scaling below even for an unchanged frame.
  if (pixels != picture || window_width != picture_width || window_height != picture_height) {
    picture = pixels;
    picture_width = window_width;
    picture_height = window_height;
    picture_current = false;
  }
  // The pixel address alone cannot prove the frame is the same, since a pool slot can be refilled
  // in place; new_frame covers that case.
  if (picture_current && !new_frame && frame.pixels == painted_pixels && frame.width == painted_width &&
      frame.height == painted_height && same_place(destination_rect, painted_place) &&
      presentation_smooth == painted_smooth)
    return;
  scale_frame({frame.pixels, frame.width, frame.height}, {picture, picture_width, picture_height}, destination_rect,
              presentation_smooth != 0);
  painted_pixels = frame.pixels;
  painted_width = frame.width;
  painted_height = frame.height;
  painted_place = destination_rect;
  painted_smooth = presentation_smooth;
  picture_current = true;
  picture_unshown = true;
}

void run_software_window(const software_window_place& place, const software_window_hooks& hooks) {
  uint32_t colours[TEXT_COLOURS];
  for (int32_t i = 0; i < TEXT_COLOURS; ++i) colours[i] = palette_256[i] & RGB_MASK;
  const x_frame_window_setup setup = {place.width,      place.height, place.at_origin, place.title,
                                      place.instance,   place.class_name, colours,     TEXT_COLOURS};
  char failure[FAILURE_TEXT_LENGTH] = {};
  const unsigned long window = x_frame_window_open(setup, failure, sizeof failure);
  if (window == 0) hooks.unusable(failure);
  // Filled in the field order of window_functions. The reshape and size-fixing entries have the
  // same type, so swapping them would still compile.
  window_calls = {software_reshape, software_full_screen, software_post_redisplay, software_swap, clock_ms,
                  software_fix_size};
  paint_frame = paint_frame_in_software;
  hooks.window_made(window);
  int64_t next_tick = clock_ms() + FIRST_TICK_MS;
  for (;;) {
    const int64_t now = clock_ms();
    // Sleeps no longer than the next tick: with next_tick 1008 and now 1000 the wait is 8 ms, and
    // it is 0 when a redisplay is posted or the tick is due.
    int32_t wait = redisplay_posted || next_tick <= now ? 0 : static_cast<int32_t>(next_tick - now);
    x_frame_event event{};
    while (x_frame_window_next_event(wait, &event)) {
      on_event(event, hooks);
      // Only the first call may wait; the rest take what is already queued, so the tick is not
      // held up by further sleeping.
      wait = 0;
    }
    if (clock_ms() >= next_tick) {
      hooks.keys_waiting();
      // The GL path's rule: a redisplay only for something new to show.
      if (presenter_wants_redisplay()) redisplay_posted = true;
      // Counted from the end of this tick's work, so a late pass moves the next tick back instead
      // of causing a burst of catch-up ticks.
      next_tick = clock_ms() + hooks.redisplay_interval_ms();
    }
    if (redisplay_posted) {
      // Cleared before the call, because present_frame can post another redisplay, which must
      // survive into the next pass.
      redisplay_posted = false;
      present_frame();
    }
  }
}
