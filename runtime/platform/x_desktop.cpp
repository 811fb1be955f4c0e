/*
 * Deals with the window manager on behalf of one window, using root-window attributes, properties
 * and client messages. Entering fullscreen asks a manager that lists that state and otherwise runs
 * the caller's x_window_placing routines; the source left in x_fullscreen_state then decides how
 * x_resize_leaving_fullscreen goes back. The other functions write the window's names and size
 * hints, choose its first position and wait for its first map. No answer about the manager is kept
 * between calls, so a manager that starts or stops is noticed at the next step.
 */
#include "runtime/platform/x_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>

#include "runtime/platform/platform.h"

namespace {
constexpr int PROPERTY_FORMAT_8 = 8;
constexpr int PROPERTY_FORMAT_32 = 32;
constexpr long NET_WM_STATE_REMOVE = 0;
constexpr long NET_WM_STATE_ADD = 1;
constexpr long SOURCE_APPLICATION = 1;  // EWMH source indication: a normal application
constexpr long MOST_SUPPORTED_ATOMS = 4096;
constexpr int64_t MAP_ANSWER_MS = 250;  // a map request unanswered this long is asked again
constexpr int MAP_ASKS_AGAIN = 4;
constexpr uint32_t MAP_POLL_MS = 2;

// The length is counted in 32-bit units, so at most 4096 atoms are looked at. Xlib hands format-32
// data over as an array of longs, which is why it can be read as Atom even where a long has 64
// bits. A missing property comes back with type None and counts as not listed.
bool root_lists_atom(Display* display, const char* property, Atom wanted) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, property, False), 0,
                         MOST_SUPPORTED_ATOMS, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (type == XA_ATOM && format == PROPERTY_FORMAT_32) {
      const Atom* atoms = reinterpret_cast<const Atom*>(data);
      for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == wanted;
    }
    // Freed whatever the type was, because Xlib allocates the buffer even for a property that
    // doesn't match.
    XFree(data);
  }
  return found;
}

void set_utf8_property(Display* display, Window window, const char* name, const char* text) {
  XChangeProperty(display, window, XInternAtom(display, name, False), XInternAtom(display, "UTF8_STRING", False),
                  PROPERTY_FORMAT_8, PropModeReplace, reinterpret_cast<const unsigned char*>(text),
                  static_cast<int>(std::strlen(text)));
}
}  // namespace

bool x_window_manager_running(_XDisplay* display) {
  XWindowAttributes root{};
  if (XGetWindowAttributes(display, DefaultRootWindow(display), &root) == 0) return false;
  // all_event_masks joins the selections of all clients, and the server lets a single client at a
  // time select SubstructureRedirect on a window, so the bit means that a manager is there.
  return (root.all_event_masks & SubstructureRedirectMask) != 0;
}

bool x_manager_offers_fullscreen(_XDisplay* display) {
  return x_window_manager_running(display) &&
          root_lists_atom(display, "_NET_SUPPORTED", XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
}

void x_ask_manager_fullscreen(_XDisplay* display, unsigned long window, bool on) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  event.xclient.format = PROPERTY_FORMAT_32;
  event.xclient.data.l[0] = on ? NET_WM_STATE_ADD : NET_WM_STATE_REMOVE;
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
  // The message has room for a second state to change at the same time; 0 says there is none.
  event.xclient.data.l[2] = 0;
  event.xclient.data.l[3] = SOURCE_APPLICATION;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

void x_enter_fullscreen(x_fullscreen_state* state, _XDisplay* display, unsigned long window,
                        const x_window_placing& calls) {
  if (display != nullptr && x_manager_offers_fullscreen(display)) {
    x_ask_manager_fullscreen(display, window, true);
    state->by = x_fullscreen_source::manager;
    return;
  }
  // The place is read only on the first step into the program's own fullscreen. A window at (100,
  // 80) is saved as such; a second call finds it at (0, 0) and must not save that over the real
  // place.
  if (state->by != x_fullscreen_source::program) calls.place(&state->windowed_x, &state->windowed_y);
  state->by = x_fullscreen_source::program;
  calls.cover_screen();
}

void x_resize_leaving_fullscreen(x_fullscreen_state* state, _XDisplay* display, unsigned long window, int32_t width,
                                 int32_t height, const x_window_placing& calls) {
  const x_fullscreen_source source = state->by;
  // Cleared before either way out, so the next call is a plain resize that moves nothing.
  state->by = x_fullscreen_source::none;
  if (source == x_fullscreen_source::manager && display != nullptr && x_window_manager_running(display)) {
    // Width and height go unused here, since the manager restores the size it remembers.
    x_ask_manager_fullscreen(display, window, false);
    return;
  }
  calls.resize(width, height);
  // After a manager's fullscreen no place was saved by this code, so if that manager is gone the
  // window is only sized.
  if (source == x_fullscreen_source::program) calls.move(state->windowed_x, state->windowed_y);
}

void set_x_window_identity(_XDisplay* display, unsigned long window, const char* instance, const char* class_name) {
  // Xlib reads format-32 property data as longs, so the pid is widened first; passing the address
  // of a pid_t would make it read past the value on a 64-bit system.
  const long pid = static_cast<long>(getpid());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, PROPERTY_FORMAT_32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  // Zeroed and filled to one byte less than its size, so the name ends in a null even if
  // gethostname cuts it.
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) == 0)
    XChangeProperty(display, window, XA_WM_CLIENT_MACHINE, XA_STRING, PROPERTY_FORMAT_8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(host), static_cast<int>(std::strlen(host)));
  XClassHint hint{};
  hint.res_name = const_cast<char*>(instance);
  hint.res_class = const_cast<char*>(class_name);
  XSetClassHint(display, window, &hint);
}

void set_x_window_title(_XDisplay* display, unsigned long window, const char* title) {
  set_utf8_property(display, window, "_NET_WM_NAME", title);
  set_utf8_property(display, window, "_NET_WM_ICON_NAME", title);
}

void set_x_window_one_size(_XDisplay* display, unsigned long window, int width, int height) {
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) return;
  long supplied = 0;
  if (XGetWMNormalHints(display, window, hints, &supplied) == 0) hints->flags = 0;
  // The old limits go first, so that 0 x 0 leaves the window free to change size while flags such
  // as the position ones survive.
  hints->flags &= ~(PMinSize | PMaxSize);
  if (width > 0 && height > 0) {
    hints->flags |= PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
  }
  XSetWMNormalHints(display, window, hints);
  XFree(hints);
}

x_window_place x_new_window_place(_XDisplay* display, bool manager_runs, int width, int height) {
  if (!manager_runs) return {0, 0};
  const int screen = DefaultScreen(display);
  // On a 1920 x 1080 screen a 1280 x 960 window goes to (320, 60). A window 2560 wide would give x
  // = -320, which becomes 0 so that its left edge stays visible.
  const int x = (DisplayWidth(display, screen) - width) / 2;
  const int y = (DisplayHeight(display, screen) - height) / 2;
  return {x > 0 ? x : 0, y > 0 ? y : 0};
}

namespace {
// WM_STATE is also the type of its own property. The call succeeds for a property that isn't
// there, with type None, so the type comparison gives the answer; one unit of data is enough for
// that.
bool manager_took_window(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom wm_state = XInternAtom(display, "WM_STATE", False);
  const bool found = XGetWindowProperty(display, window, wm_state, 0, 1, False, wm_state, &type, &format, &count,
                                        &after, &data) == Success &&
                     type == wm_state;
  if (data != nullptr) XFree(data);
  return found;
}
}  // namespace

// With 250 ms per request and four repeats, the map is asked for at about 0, 250, 500, 750 and
// 1000 ms, and the wait is given up at about 1250 ms.
void x_wait_for_first_map(_XDisplay* display, unsigned long window) {
  int64_t asked_ms = clock_ms();
  for (int asks_again = 0;;) {
    XWindowAttributes attributes{};
    // A failed query ends the wait too, as there is no window left to wait for. The query is a
    // round trip, so it also sends out a map request still in Xlib's buffer.
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsUnmapped ||
        manager_took_window(display, window))
      return;
    if (clock_ms() - asked_ms >= MAP_ANSWER_MS) {
      if (asks_again == MAP_ASKS_AGAIN) return;
      ++asks_again;
      asked_ms = clock_ms();
      XMapWindow(display, window);
    }
    sleep_ms(MAP_POLL_MS);
  }
}
