#include "runtime/platform/message_box_focus.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr char WATCHING = 'w';
constexpr long LONGEST_TITLE = 1024;  // in 32-bit units, as Xlib counts property lengths

// The helper's requests may name a box that is already gone: no error ends it.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }
int leave_on_lost_server(Display*) { _exit(0); }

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

bool titled(Display* display, Window window, const char* caption) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool same = false;
  // WM_NAME of any text type: SDL stores it as UTF8_STRING.
  if (XGetWindowProperty(display, window, XA_WM_NAME, 0, LONGEST_TITLE, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      format == 8 && data != nullptr) {
    same = std::strlen(caption) == count && std::memcmp(data, caption, count) == 0;
  }
  if (data != nullptr) XFree(data);
  return same;
}

bool viewable(Display* display, Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// The focus as it was before the box, put back after it when the box took it
// along (X then leaves it on the root).
void give_focus_back(Display* display, Window box, Window before) {
  Window now = None;
  int revert = 0;
  XGetInputFocus(display, &now, &revert);
  const bool lost = now == box || now == None || now == PointerRoot || now == DefaultRootWindow(display);
  if (!lost) return;
  if (before == PointerRoot || before == None || viewable(display, before)) {
    XSetInputFocus(display, before, RevertToPointerRoot, CurrentTime);
  }
  XSync(display, False);
}

[[noreturn]] void watch_for_box(const char* caption, int watching, int answered) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) _exit(0);
  XSetErrorHandler(ignore_x_error);
  XSetIOErrorHandler(leave_on_lost_server);
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  const char byte = WATCHING;
  if (write(watching, &byte, 1) != 1) _exit(0);
  close(watching);

  Window box = 0;
  Window before = None;
  pollfd waits[2] = {{ConnectionNumber(display), POLLIN, 0}, {answered, POLLIN, 0}};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      // The box's own top-level window, mapped on the root: no manager
      // reparented it into a frame.
      if (event.type != MapNotify || event.xmap.event != root || event.xmap.override_redirect) continue;
      if (box != 0 || !titled(display, event.xmap.window, caption)) continue;
      if (window_manager_runs(display)) continue;
      box = event.xmap.window;
      int revert = 0;
      XGetInputFocus(display, &before, &revert);
      XSetInputFocus(display, box, RevertToParent, CurrentTime);
      XSync(display, False);
    }
    if (poll(waits, 2, -1) < 0 && errno != EINTR) break;
    if ((waits[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) break;
  }
  if (box != 0) give_focus_back(display, box, before);
  _exit(0);
}
}  // namespace

box_focus_helper start_box_focus_helper(const char* caption) {
  int watching[2];
  int answered[2];
  if (pipe(watching) != 0) return {0, -1};
  if (pipe(answered) != 0) {
    close(watching[0]);
    close(watching[1]);
    return {0, -1};
  }
  const pid_t helper = fork();
  if (helper == 0) {
    close(watching[0]);
    close(answered[1]);
    watch_for_box(caption, watching[1], answered[0]);
  }
  close(watching[1]);
  close(answered[0]);
  if (helper < 0) {
    close(watching[0]);
    close(answered[1]);
    return {0, -1};
  }
  // Until the helper watches (or gave up: the pipe closes).
  char byte = 0;
  while (read(watching[0], &byte, 1) < 0 && errno == EINTR) {
  }
  close(watching[0]);
  return {helper, answered[1]};
}

void end_box_focus_helper(const box_focus_helper& helper) {
  if (helper.process <= 0) return;
  // Closed, not written to: a helper that already left must not cost a SIGPIPE.
  close(helper.answered);
  while (waitpid(helper.process, nullptr, 0) < 0 && errno == EINTR) {
  }
}
