#include "runtime/display/presenter.h"

#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/display/gl_table.h"
#include "runtime/display/hardware_image.h"
#include "runtime/display/presentation_state.h"
#include "runtime/display/redraw_decision.h"
#include "runtime/display/renderer.h"
#include "runtime/display/software_frame.h"
#include "runtime/platform/platform.h"

namespace {
constexpr int32_t DEFAULT_WIDTH = 640;
constexpr int32_t DEFAULT_HEIGHT = 400;
constexpr float DEFAULT_ASPECT = 1.6f;
constexpr int32_t WINDOW_LAYER = 0;
constexpr int32_t LAST_LAYER = 5;
constexpr uint32_t BLACK_TRANSPARENT = 0;
constexpr int64_t NOT_ASKED = -1;

// The frame's size and the window's as the presenter last saw them, and
// whether the window follows the frame's size (window thread only).
int32_t screen_width = DEFAULT_WIDTH;
int32_t screen_height = DEFAULT_HEIGHT;
int32_t previous_window_width = DEFAULT_WIDTH;
int32_t previous_window_height = DEFAULT_HEIGHT;
int32_t previous_frame_width = DEFAULT_WIDTH;
int32_t previous_frame_height = DEFAULT_HEIGHT;
float frame_aspect = DEFAULT_ASPECT;
float last_window_aspect = DEFAULT_ASPECT;
int32_t resize_pending = 0;
int32_t window_follows_frame = 1;
int32_t resize_mode = 0;

int32_t presenting = 0;       // re-entry guard
int32_t letterbox_image = 0;  // 1 x 1 black texture for the bars
// When the presenter last asked for a window size; NOT_ASKED while it waits
// only for the window's first reshape report.
int64_t reshape_asked_ms = NOT_ASKED;
// The frame's size was asked for since the last change (a new frame size, a
// new window size reported): a window manager that refuses it (a tiling
// one, a maximised window) is asked once per change, not on every redraw.
bool size_asked = false;
// The one size the window manager was told the window has; 0 x 0 none.
int32_t fixed_width = 0;
int32_t fixed_height = 0;

// The slot on screen, states left as they are. Only the presenter makes a
// slot SHOWN or frees a SHOWN one, so it finds its own slot without the lock.
presented_frame shown_frame() {
  for (int32_t i = 0; i < FRAME_SLOT_COUNT; ++i) {
    if (frame_pool[i].state.load() == FRAME_SHOWN) return {i, i};
  }
  return {-1, -1};
}

void draw_frame_layer(const frame_slot& frame, bool new_frame) {
  if (software_screen_hardware_frame != 0 && new_frame) {
    free_hardware_img(software_screen_hardware_frame);
    software_screen_hardware_frame = 0;
  }
  if (new_frame || software_screen_hardware_frame == 0)
    software_screen_hardware_frame = create_hardware_image(frame.width, frame.height, frame.pixels, 0);
  if (software_screen_hardware_frame == 0) {
    alert_text("Invalid software_screen_hardware_frame!!");
    return;
  }
  const hardware_image* image =
      static_cast<const hardware_image*>(list_get(hardware_image_list, software_screen_hardware_frame));
  if (image == nullptr) {
    alert_text("Invalid software_screen_hardware_frame!");
    return;
  }
  draw_image_rect(0, 0, frame.width - 1, frame.height - 1, software_screen_hardware_frame, RENDER_TARGET_WINDOW, 0,
                  0, image->width - 1, image->height - 1, software_screen_layer.load() > 1 ? 1 : 0,
                  presentation_smooth);
  flush_batch();
}

// One bar, corners inclusive. A bar with no area (the frame touches the
// window's edge) is left out: the renderer would take its reversed corners
// for a mirrored rectangle and paint over the frame's edge.
void draw_bar(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (x2 < x1 || y2 < y1) return;
  draw_window_rect(x1, y1, x2, y2, letterbox_image, 0, 0, 0, 0, 0, 0);
}

// Black over the window area outside destination_rect.
void draw_letterbox_bars() {
  if (letterbox_image == 0) letterbox_image = create_hardware_image(1, 1, &BLACK_TRANSPARENT, 0);
  const pixel_rect& d = destination_rect;
  if (letterbox_mode == LETTERBOX_LEFT_RIGHT) {
    draw_bar(0, 0, d.x1 - 1, window_height - 1);
    draw_bar(d.x2 + 1, 0, window_width - 1, window_height - 1);
  } else {
    draw_bar(0, 0, window_width - 1, d.y1 - 1);
    draw_bar(0, d.y2 + 1, window_width - 1, window_height - 1);
  }
  flush_batch();
}

// Asks for a client size. No report comes for a size the window already
// has, so then nothing is waited for. While paused no redisplay is posted:
// every call redraws then, and the report brings one of its own.
void ask_window_size(int32_t width, int32_t height, bool paused) {
  window_calls.reshape_window(width, height);  // also leaves fullscreen
  if (!paused) window_calls.post_redisplay();
  reshape_in_flight = window_width != width || window_height != height ? 1 : 0;
  reshape_asked_ms = window_calls.now_ms();
  size_asked = true;
}

// The window manager learns the window's one size (0 x 0: any size).
void fix_window_size(int32_t width, int32_t height) {
  if (width == fixed_width && height == fixed_height) return;
  window_calls.fix_window_size(width, height);
  fixed_width = width;
  fixed_height = height;
}

// Windowed mode, no fullscreen request: the window keeps the frame's size.
bool window_follows_frame_now() {
  return fullscreen_mode.load() == FULLSCREEN_WINDOWED && fullscreen_request.load() == FULLSCREEN_NONE_REQUESTED &&
         window_follows_frame != 0;
}

// A size asked for and not reported within RESHAPE_WAIT_MS was refused.
void stop_waiting_for_a_refused_size() {
  if (reshape_in_flight == 0 || reshape_asked_ms == NOT_ASKED) return;
  if (window_calls.now_ms() - reshape_asked_ms >= RESHAPE_WAIT_MS) reshape_in_flight = 0;
}

// Windowed mode keeps the window at the frame's size.
void follow_frame_size(bool paused) {
  const bool frame_changed = screen_width != previous_frame_width || screen_height != previous_frame_height;
  frame_aspect = static_cast<float>(screen_width) / static_cast<float>(screen_height);
  previous_frame_width = screen_width;
  previous_frame_height = screen_height;
  if (frame_changed) size_asked = false;
  if (window_follows_frame != 0) fix_window_size(screen_width, screen_height);
  // User resizing (resize_mode) is never enabled in this system.
  const bool window_differs = window_width != screen_width || window_height != screen_height;
  if (window_differs && (window_follows_frame != 0 || frame_changed) && !size_asked)
    ask_window_size(screen_width, screen_height, paused);
}

void apply_fullscreen_request(bool paused) {
  const int32_t request = fullscreen_request.load();
  if (request == FULLSCREEN_WINDOWED) {
    if (fullscreen_mode.load() != FULLSCREEN_WINDOWED) {
      ask_window_size(screen_width, screen_height, paused);
      if (window_follows_frame != 0) fix_window_size(screen_width, screen_height);
    }
    fullscreen_mode = FULLSCREEN_WINDOWED;
  } else {
    if (fullscreen_mode.load() == FULLSCREEN_WINDOWED) {
      fix_window_size(0, 0);  // a window of one size may not be made fullscreen
      window_calls.full_screen();
    }
    fullscreen_mode = request;
  }
  fullscreen_request = FULLSCREEN_NONE_REQUESTED;
}

void no_size_call(int32_t, int32_t) {}
void no_call() {}
}  // namespace

void paint_frame_with_gl(const frame_slot& frame, bool new_frame) {
  for (int32_t layer = WINDOW_LAYER; layer <= LAST_LAYER; ++layer) {
    if (layer == WINDOW_LAYER) {
      set_render_target(RENDER_TARGET_WINDOW);
      gl.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    if (layer == software_screen_layer.load()) draw_frame_layer(frame, new_frame);
    if (layer == LAST_LAYER && letterbox_mode != LETTERBOX_NONE) draw_letterbox_bars();
  }
}

void (*paint_frame)(const frame_slot& frame, bool new_frame) = paint_frame_with_gl;

window_functions window_calls = {no_size_call, no_call, no_call, no_call, clock_ms, no_size_call};

int32_t software_screen_hardware_frame = 0;
int64_t last_presented_order = 0;
int32_t reshape_in_flight = 1;
int32_t presentation_smooth = 0;
int32_t letterbox_mode = LETTERBOX_NONE;

void compute_destination_rect(int32_t fw, int32_t fh, int32_t ww, int32_t wh) {
  presentation_smooth = 0;
  letterbox_mode = LETTERBOX_NONE;
  bool scale = false;
  bool keep_aspect = false;
  if (fullscreen_mode.load() > 0) {
    scale = true;
    keep_aspect = fullscreen_mode.load() == FULLSCREEN_SQUARE_PIXELS;
    presentation_smooth = fullscreen_smooth.load();
  } else if (resize_mode > 0) {
    scale = true;
    presentation_smooth = resize_mode == 2 ? 1 : 0;
  }
  if (fw == ww && fh == wh) {
    destination_rect = {0, 0, fw - 1, fh - 1};
    scale_x = scale_y = 1.0f;
    presentation_smooth = 0;
    return;
  }
  const float window_aspect = static_cast<float>(ww) / static_cast<float>(wh);
  const float aspect = static_cast<float>(fw) / static_cast<float>(fh);
  if (!scale) {
    destination_rect = {0, 0, fw - 1, fh - 1};
  } else if (!keep_aspect || window_aspect == aspect) {
    destination_rect = {0, 0, ww - 1, wh - 1};
  } else if (window_aspect > aspect) {
    const int32_t new_w = static_cast<int32_t>(static_cast<float>(wh) * aspect);
    const int32_t x1 = ww / 2 - new_w / 2;
    destination_rect = {x1, 0, x1 + new_w - 1, wh - 1};
    letterbox_mode = LETTERBOX_LEFT_RIGHT;
  } else {
    const int32_t new_h = static_cast<int32_t>(static_cast<float>(ww) / aspect);
    const int32_t y1 = wh / 2 - new_h / 2;
    destination_rect = {0, y1, ww - 1, y1 + new_h - 1};
    letterbox_mode = LETTERBOX_TOP_BOTTOM;
  }
  scale_x = static_cast<float>(destination_rect.x2 - destination_rect.x1 + 1) / static_cast<float>(fw);
  scale_y = static_cast<float>(destination_rect.y2 - destination_rect.y1 + 1) / static_cast<float>(fh);
}

void present_frame() {
  if (presenting != 0) return;
  presenting = 1;
  // Every call draws. The redisplay timer posts one only when there is
  // something new (presenter_wants_redisplay); the presenter posts one after
  // asking for a size; every other call is the window system's, for a window
  // that lost its picture (exposed, mapped, restored, reshaped).
  // While paused the window keeps one picture: the first frame built while
  // the program thread was held (the frame on screen when the pause began
  // may have been built while PRINT scrolled, torn), and until that frame
  // comes, the picture of the pause's start. Newer frames wait in the pool
  // (the builder overwrites only the older of them).
  const bool paused = pause_request.load() != 0;
  presented_frame selection{};
  if (!paused) {
    selection = select_frame_for_presentation();
  } else {
    const uint32_t hold = program_holds.load();
    selection = (hold & 1u) != 0 ? select_frame_built_in_hold(hold) : shown_frame();
  }
  if (selection.newest < 0) {
    presenting = 0;
    return;
  }
  const bool new_frame = selection.newest != selection.shown;
  const int64_t finished = last_finished_order.load();
  const frame_slot& frame = frame_pool[selection.newest];
  screen_width = frame.width;
  screen_height = frame.height;
  resize_pending = 0;
  if (fullscreen_mode.load() == FULLSCREEN_WINDOWED && fullscreen_request.load() == FULLSCREEN_NONE_REQUESTED)
    follow_frame_size(paused);
  stop_waiting_for_a_refused_size();
  if (reshape_in_flight == 0 && fullscreen_request.load() != FULLSCREEN_NONE_REQUESTED)
    apply_fullscreen_request(paused);
  compute_destination_rect(screen_width, screen_height, window_width, window_height);
  paint_frame(frame, new_frame);
  // A paused redraw shows no builder pass: the passes made meanwhile are
  // presented when the pause ends.
  if (!paused) last_presented_order = finished;
  window_calls.swap_buffers();
  presenting = 0;
}

bool presenter_wants_redisplay() { return presenter_has_something_new(resize_pending != 0); }

void window_reshaped(int width, int height) {
  previous_window_width = window_width;
  previous_window_height = window_height;
  window_width = width;
  window_height = height;
  reshape_in_flight = 0;
  resize_pending = 1;
  renderer_reset_mode();
  if (width != previous_window_width || height != previous_window_height) size_asked = false;
  // The size of the frame on screen; before the first frame, the start size.
  if (window_follows_frame_now() && (width != screen_width || height != screen_height) && !size_asked)
    ask_window_size(screen_width, screen_height, pause_request.load() != 0);
}

void presenter_reset() {
  software_screen_hardware_frame = 0;
  letterbox_image = 0;
  reshape_asked_ms = NOT_ASKED;
  size_asked = false;
  fixed_width = 0;
  fixed_height = 0;
  last_presented_order = 0;
  screen_width = DEFAULT_WIDTH;
  screen_height = DEFAULT_HEIGHT;
  window_width = previous_window_width = previous_frame_width = DEFAULT_WIDTH;
  window_height = previous_window_height = previous_frame_height = DEFAULT_HEIGHT;
  frame_aspect = last_window_aspect = DEFAULT_ASPECT;
  reshape_in_flight = 1;
  resize_pending = 0;
  window_follows_frame = 1;
  resize_mode = 0;
  presentation_smooth = 0;
  letterbox_mode = LETTERBOX_NONE;
  presenting = 0;
}
