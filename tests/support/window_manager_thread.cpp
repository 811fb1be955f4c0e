/*
 * Opens a separate X connection that takes the root's redirect, then reads it on a thread and
 * passes the events to a handler. open comes first, since start does nothing without a connection;
 * stop joins the thread before closing the connection it reads.
 */
#include "tests/support/window_manager_thread.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <utility>

namespace {
constexpr int POLL_MS = 5;
}  // namespace

bool window_manager_thread::open(const x_session& session, bool announce) {
  display = XOpenDisplay(session.display_name.c_str());
  if (display == nullptr) return false;
  root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
  if (announce) {
    check = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
    const Atom check_atom = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    // The check window names itself too, so a client can tell a live manager from a stale root
    // property.
    for (const Window on : {root, check})
      XChangeProperty(display, on, check_atom, XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&check), 1);
  }
  XSync(display, False);
  return true;
}

void window_manager_thread::start(std::function<void(XEvent& event)> on_event) {
  if (display == nullptr) return;
  loop_ = std::thread([this, on_event = std::move(on_event)] {
    while (!stop_.load()) {
      // Events Xlib has already queued would not wake the poll below, so the queue is drained
      // first.
      while (XPending(display) > 0) {
        XEvent event{};
        XNextEvent(display, &event);
        on_event(event);
        XFlush(display);
      }
      pollfd socket{ConnectionNumber(display), POLLIN, 0};
      poll(&socket, 1, POLL_MS);
    }
  });
}

void window_manager_thread::stop() {
  stop_ = true;
  if (loop_.joinable()) loop_.join();
  if (display != nullptr) XCloseDisplay(display);
  display = nullptr;
}

void grant_configure_request(Display* display, const XConfigureRequestEvent& request) {
  XWindowChanges changes{};
  changes.x = request.x;
  changes.y = request.y;
  changes.width = request.width;
  changes.height = request.height;
  changes.border_width = request.border_width;
  changes.sibling = request.above;
  changes.stack_mode = request.detail;
  // value_mask limits the change to the fields the client asked for.
  XConfigureWindow(display, request.window, static_cast<unsigned>(request.value_mask), &changes);
}
