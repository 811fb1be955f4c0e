// freeglut destroys its window on WM_DELETE_WINDOW whatever its close action
// says, and the window must stay until the process ends: the message is
// taken where Xlib turns the server's bytes into events on freeglut's
// connection, before it reaches freeglut's queue.
#include "runtime/core/host/window_close.h"

// The runtime's headers (and the standard library's) come before Xlibint.h,
// whose min and max macros they could not stand.
#include "runtime/core/runtime_flags.h"
#include "runtime/core/termination.h"

#include <X11/Xlib.h>
#include <X11/Xlibint.h>

namespace {
using wire_to_event = Bool (*)(Display*, XEvent*, xEvent*);

// Window thread only: set once when the close messages are taken.
Display* close_display = nullptr;
Window close_window = 0;
Atom wm_protocols = None;
Atom wm_delete_window = None;
wire_to_event freeglut_client_message = nullptr;

// Called by Xlib with the connection locked, on the thread reading it (the
// window thread): no Xlib call here.
Bool client_message_event(Display* display, XEvent* event, xEvent* wire) {
  const Bool queued = freeglut_client_message(display, event, wire);
  const XClientMessageEvent& message = event->xclient;
  if (queued && message.window == close_window && message.message_type == wm_protocols && message.format == 32 &&
      static_cast<Atom>(message.data.l[0]) == wm_delete_window) {
    window_close_hook();
    return False;  // not queued: freeglut never sees it
  }
  return queued;
}
}  // namespace

void take_close_messages(_XDisplay* display, unsigned long window) {
  if (display == nullptr || window == 0) return;
  close_display = display;
  close_window = window;
  wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  freeglut_client_message = XESetWireToEvent(display, ClientMessage, client_message_event);
  if (freeglut_client_message == nullptr) freeglut_client_message = _XWireToEvent;
}

void serve_window_reads() {
  if (close_display != nullptr) window_reads_served = 1;
}

void read_window_connection_if_asked() {
  const uint32_t asked = window_reads_asked.load();
  if (asked == window_reads_done.load() || close_display == nullptr) return;
  // Every event the server sent before this round trip's reply is read, and
  // a close message among them acted on at once.
  XSync(close_display, False);
  window_reads_done = asked;
}
