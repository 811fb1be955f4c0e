#include "runtime/platform/message_box_focus.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {
// The window that a property of type WINDOW on window names; 0 none.
Window window_property(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window named = 0;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
          Success &&
      type == XA_WINDOW && format == 32 && count == 1) {
    named = *reinterpret_cast<Window*>(data);
  }
  if (data != nullptr) XFree(data);
  return named;
}

// A window manager of today names a window of its own on the root, and that
// window names itself (so a manager that died leaves no false trace).
bool window_manager_runs(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const Window named = window_property(display, DefaultRootWindow(display), check);
  return named != 0 && window_property(display, named, check) == named;
}

bool viewable(Display* display, Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}
}  // namespace

bool take_focus_without_manager(Display* display, unsigned long box, unsigned long* before) {
  if (window_manager_runs(display)) return false;
  int revert = 0;
  Window focus = None;
  XGetInputFocus(display, &focus, &revert);
  *before = focus;
  XSetInputFocus(display, box, RevertToParent, CurrentTime);
  XFlush(display);
  return true;
}

void raise_without_manager(Display* display, unsigned long box) {
  if (window_manager_runs(display)) return;
  XRaiseWindow(display, box);
  XFlush(display);
}

void give_focus_back(Display* display, unsigned long box, unsigned long before) {
  Window now = None;
  int revert = 0;
  XGetInputFocus(display, &now, &revert);
  if (now != box) return;  // it went elsewhere meanwhile: that stays
  if (before == PointerRoot || before == None || viewable(display, before)) {
    XSetInputFocus(display, before, RevertToPointerRoot, CurrentTime);
  }
  XFlush(display);
}
