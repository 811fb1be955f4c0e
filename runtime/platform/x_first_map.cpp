#include "runtime/platform/x_first_map.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace {
using map_window_fn = int (*)(Display*, Window);
using create_window_fn = Window (*)(Display*, Window, int, int, unsigned, unsigned, unsigned, int, unsigned, Visual*,
                                    unsigned long, XSetWindowAttributes*);

// Window thread only: armed and run there, around glutCreateWindow.
before_first_map_fn armed = nullptr;
bool prepared = false;
new_window_place_fn placing = nullptr;

map_window_fn xlib_map_window() {
  static const map_window_fn next = reinterpret_cast<map_window_fn>(dlsym(RTLD_NEXT, "XMapWindow"));
  return next;
}

create_window_fn xlib_create_window() {
  static const create_window_fn next = reinterpret_cast<create_window_fn>(dlsym(RTLD_NEXT, "XCreateWindow"));
  return next;
}
}  // namespace

void call_before_next_map(before_first_map_fn routine) {
  armed = routine;
  prepared = false;
}

bool next_map_was_prepared() { return prepared; }

void place_next_window(new_window_place_fn routine) { placing = routine; }

// Every XCreateWindow of the process (freeglut's included) comes here first.
extern "C" __attribute__((visibility("default"))) Window XCreateWindow(Display* display, Window parent, int x, int y,
                                                                       unsigned width, unsigned height,
                                                                       unsigned border_width, int depth,
                                                                       unsigned window_class, Visual* visual,
                                                                       unsigned long value_mask,
                                                                       XSetWindowAttributes* attributes) {
  if (placing != nullptr && parent == DefaultRootWindow(display)) {
    const new_window_place_fn routine = placing;
    placing = nullptr;
    const x_window_place place = routine(display, static_cast<int>(width), static_cast<int>(height));
    x = place.x;
    y = place.y;
  }
  const create_window_fn next = xlib_create_window();
  return next != nullptr ? next(display, parent, x, y, width, height, border_width, depth, window_class, visual,
                                value_mask, attributes)
                         : 0;
}

// Every XMapWindow of the process (freeglut's included) comes here first.
// The armed map is the new window's first: it returns once the request is
// answered (x_wait_for_first_map), as freeglut waits for the window's map
// and would wait for ever on a request a manager lost.
extern "C" __attribute__((visibility("default"))) int XMapWindow(Display* display, Window window) {
  const map_window_fn next = xlib_map_window();
  if (next == nullptr) return 0;
  if (armed == nullptr) return next(display, window);
  const before_first_map_fn routine = armed;
  armed = nullptr;
  routine(display, window);
  prepared = true;
  const int result = next(display, window);
  x_wait_for_first_map(display, window);
  return result;
}
