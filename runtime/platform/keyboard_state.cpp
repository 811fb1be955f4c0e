// Lock and modifier states from the X server (its Xkb state and the key
// map).
#include "runtime/platform/keyboard_state.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "runtime/platform/x_connection.h"
#include "runtime/platform/x_keymap.h"
#include "runtime/platform/x_lock_states.h"

namespace {
// One connection per thread that asks: Xlib connections are not shared
// between threads here. Each stays open until the process ends, also when
// its thread ends first (see open_x_display).
struct thread_display {
  Display* display = nullptr;
  bool failed = false;
  // The lock states as last heard: read once, then kept up to date from the
  // server's change events, so a check costs no round trip.
  x_lock_watch locks;
};
thread_local thread_display state_display;  // each asking thread's own; see shared_state.h

Display* own_display() {
  if (state_display.display == nullptr && !state_display.failed) {
    Display* display = open_x_display();
    state_display.display = display;
    state_display.failed = display == nullptr;
    if (display != nullptr) x_watch_lock_states(display, &state_display.locks);
  }
  return state_display.display;
}

}  // namespace

bool read_lock_states(lock_key_state* state) {
  *state = lock_key_state{};
  Display* display = own_display();
  if (display == nullptr) return false;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    x_lock_event(display, &state_display.locks, event);
  }
  x_lock_states(state_display.locks, state);
  return true;
}

bool read_lock_key_state(lock_key_state* state) {
  if (!read_lock_states(state)) return false;
  Display* display = state_display.display;
  char keys[X_KEYMAP_BYTES] = {};
  XQueryKeymap(display, keys);
  state->scroll_lock_key_down = x_keysym_down(display, keys, XK_Scroll_Lock);
  state->modifiers = x_modifier_keys_down(display, keys);
  return true;
}
