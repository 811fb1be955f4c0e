// The window's display callback: shows the newest finished frame, keeps the
// window at the frame's size and carries out fullscreen requests.
#pragma once
#include <atomic>
#include <cstdint>

#include "runtime/core/shared_state.h"

constexpr int32_t LETTERBOX_NONE = 0;
constexpr int32_t LETTERBOX_LEFT_RIGHT = 1;
constexpr int32_t LETTERBOX_TOP_BOTTOM = 2;

// Presenter state: window thread only. Its fullscreen words
// (fullscreen_mode, fullscreen_request, fullscreen_smooth) are shared with
// the keys and declared in shared_state.h.
extern int32_t software_screen_hardware_frame;
extern int64_t last_presented_order;
extern int32_t reshape_in_flight;
// A window size the presenter asked for and is not told about within this
// many milliseconds is taken as refused: the window manager kept the old one.
constexpr int64_t RESHAPE_WAIT_MS = 500;
extern int32_t presentation_smooth;
extern int32_t letterbox_mode;

// The window-system calls of the presenter and its clock. The host fills
// them in before the window's loop (freeglut); tests replace them. Until then
// they do nothing (the clock is the runtime's).
struct window_functions {
  void (*reshape_window)(int32_t width, int32_t height);
  void (*full_screen)();
  void (*post_redisplay)();
  void (*swap_buffers)();
  int64_t (*now_ms)();  // the runtime clock
  // Tells the window manager the window has this one size (minimum and
  // maximum size hints); 0 x 0 lifts that, for fullscreen.
  void (*fix_window_size)(int32_t width, int32_t height);
};
extern window_functions window_calls;

struct frame_slot;
// Draws the frame into the window, the letterbox bars included, for the
// swap that follows: through GL (the start value), or the software path's
// own picture. Set before the window's loop.
void paint_frame_with_gl(const frame_slot& frame, bool new_frame);
extern void (*paint_frame)(const frame_slot& frame, bool new_frame);

// glutDisplayFunc callback (window thread). Draws and swaps on every call:
// the redisplay timer posts a call only when presenter_wants_redisplay, so
// any other call is the window system's (the window lost its picture) or the
// presenter's own after asking for a size. While paused it takes one newer
// frame only, the first built while the program thread was held, and then
// shows that frame again.
void present_frame();
// Something new to show (presenter_has_something_new, with a reshape
// reported since the last draw as the window's news); the redisplay timer
// posts a redisplay only then (window thread).
bool presenter_wants_redisplay();
// glutReshapeFunc callback (window thread). In windowed mode a new size
// other than the frame's is asked back at once: freeglut calls the display
// callback no more for a window squeezed to one pixel.
void window_reshaped(int width, int height);

// destination_rect, scale_x/scale_y, presentation_smooth and letterbox_mode
// for a frame of fw x fh in a window of ww x wh.
void compute_destination_rect(int32_t fw, int32_t fh, int32_t ww, int32_t wh);

// Back to the start values (tests).
void presenter_reset();
