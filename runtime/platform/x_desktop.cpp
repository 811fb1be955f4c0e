#include "runtime/platform/x_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>

namespace {
constexpr int PROPERTY_FORMAT_8 = 8;
constexpr int PROPERTY_FORMAT_32 = 32;
}  // namespace

bool x_window_manager_running(_XDisplay* display) {
  XWindowAttributes root{};
  if (XGetWindowAttributes(display, DefaultRootWindow(display), &root) == 0) return false;
  return (root.all_event_masks & SubstructureRedirectMask) != 0;
}

void set_x_window_identity(_XDisplay* display, unsigned long window, const char* instance, const char* class_name) {
  const long pid = static_cast<long>(getpid());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, PROPERTY_FORMAT_32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) == 0)
    XChangeProperty(display, window, XA_WM_CLIENT_MACHINE, XA_STRING, PROPERTY_FORMAT_8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(host), static_cast<int>(std::strlen(host)));
  // Last: whoever sees the class sees the others.
  XClassHint hint{};
  hint.res_name = const_cast<char*>(instance);
  hint.res_class = const_cast<char*>(class_name);
  XSetClassHint(display, window, &hint);
  XFlush(display);
}

void set_x_window_one_size(_XDisplay* display, unsigned long window, int width, int height) {
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) return;
  long supplied = 0;
  if (XGetWMNormalHints(display, window, hints, &supplied) == 0) hints->flags = 0;
  hints->flags &= ~(PMinSize | PMaxSize);
  if (width > 0 && height > 0) {
    hints->flags |= PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
  }
  XSetWMNormalHints(display, window, hints);
  XFree(hints);
}
