// A plain X window that shows pictures put from the client: the window of
// the presentation without OpenGL. It has a connection of its own, takes the
// screen's default visual, and puts each picture with MIT-SHM where the
// server can attach this process's shared memory, else with XPutImage.
// Window thread only.
#pragma once
#include <cstddef>
#include <cstdint>

struct x_frame_window_setup {
  int32_t width;
  int32_t height;
  bool at_origin;  // no window manager: placed at (0, 0) (its place hints say so)
  const char* title;
  const char* instance;    // WM_CLASS
  const char* class_name;
  // The colours a colormapped screen must have (0x00RRGGBB); every other
  // colour is shown as the nearest of them there.
  const uint32_t* colours;
  int32_t colour_count;
};

constexpr int32_t X_FRAME_EVENT_NONE = 0;
constexpr int32_t X_FRAME_EVENT_RESIZED = 1;  // first map, and every new size
constexpr int32_t X_FRAME_EVENT_EXPOSED = 2;  // an area to show again
constexpr int32_t X_FRAME_EVENT_CLOSE = 3;    // the close button (WM_DELETE_WINDOW)
constexpr int32_t X_FRAME_EVENT_KEY = 4;      // a key event reached the window
constexpr int32_t X_FRAME_EVENT_DESTROYED = 5;

struct x_frame_event {
  int32_t kind;
  int32_t x, y, width, height;  // the new size, or the exposed area
};

// Makes and maps the window with its title, class, identity and one size.
// Returns the window, or 0 with a line in failure when the screen cannot
// show the colours.
unsigned long x_frame_window_open(const x_frame_window_setup& setup, char* failure, size_t room);
// The picture to draw into, width x height words 0x00RRGGBB, rows from the
// top; made anew when the size changes (its contents then undefined). Null
// when no memory can be had.
uint32_t* x_frame_window_picture(int32_t width, int32_t height);
// Shows the area of the picture in the window (clipped to the picture).
void x_frame_window_put(int32_t x, int32_t y, int32_t width, int32_t height);
// Waits up to timeout_ms for the window's next event; false when none came.
bool x_frame_window_next_event(int32_t timeout_ms, x_frame_event* event);
// Asks for a client size; leaves fullscreen first.
void x_frame_window_resize(int32_t width, int32_t height);
void x_frame_window_full_screen();
// Minimum = maximum size hints of width x height; 0 x 0 lifts them.
void x_frame_window_fix_size(int32_t width, int32_t height);
// True when the pictures go through MIT-SHM.
bool x_frame_window_shares_memory();
