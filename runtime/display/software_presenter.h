// The presentation without OpenGL: the window thread's loop over a plain X
// window (runtime/platform/x_frame_window.h) that the presenter's frames are
// scaled into on the CPU and put. The presenter (present_frame) decides
// what to show exactly as on the GL path; only its drawing and its window
// calls are these.
#pragma once
#include <cstdint>

struct software_window_place {
  int32_t width;
  int32_t height;
  bool at_origin;  // no window manager: placed at (0, 0)
  const char* title;
  const char* instance;
  const char* class_name;
};

// What the host does around the window.
struct software_window_hooks {
  void (*window_made)(unsigned long window);  // watch its keys and its destruction
  void (*close_asked)();                      // the close button
  void (*keys_waiting)();                     // a key reached the window, or a redisplay tick came
  unsigned (*redisplay_interval_ms)();        // from one redisplay tick to the next
  void (*unusable)(const char* text);         // ends the process with the line; never returns
};

// Makes the window and serves it until the process ends. A screen that
// cannot show the picture's colours ends the process with code 1 and one
// line naming its depth.
[[noreturn]] void run_software_window(const software_window_place& place, const software_window_hooks& hooks);

// The software path's paint_frame: the frame scaled into the window's
// picture, unless the picture already shows it (the same frame, place and
// filter).
struct frame_slot;
void paint_frame_in_software(const frame_slot& frame, bool new_frame);
