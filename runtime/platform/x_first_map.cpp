#include "runtime/platform/x_first_map.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace {
using map_window_fn = int (*)(Display*, Window);

// Window thread only: armed and run there, around glutCreateWindow.
before_first_map_fn armed = nullptr;
bool prepared = false;

map_window_fn xlib_map_window() {
  static const map_window_fn next = reinterpret_cast<map_window_fn>(dlsym(RTLD_NEXT, "XMapWindow"));
  return next;
}
}  // namespace

void call_before_next_map(before_first_map_fn routine) {
  armed = routine;
  prepared = false;
}

bool next_map_was_prepared() { return prepared; }

// Every XMapWindow of the process (freeglut's included) comes here first.
extern "C" __attribute__((visibility("default"))) int XMapWindow(Display* display, Window window) {
  if (armed != nullptr) {
    const before_first_map_fn routine = armed;
    armed = nullptr;
    routine(display, window);
    prepared = true;
  }
  const map_window_fn next = xlib_map_window();
  return next != nullptr ? next(display, window) : 0;
}
