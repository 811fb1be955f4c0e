// Lock and modifier states from the X server (Xkb indicators and the key
// map).
#include "runtime/platform/keyboard_state.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "runtime/platform/x_connection.h"
#include "runtime/platform/x_keymap.h"

namespace {
// One connection per thread that asks: Xlib connections are not shared
// between threads here. Each stays open until the process ends, also when
// its thread ends first (see open_x_display).
struct thread_display {
  Display* display = nullptr;
  bool failed = false;
  // Indicator bit of Caps Lock, Num Lock and Scroll Lock; -1 when unnamed.
  int caps_bit = -1;
  int num_bit = -1;
  int scroll_bit = -1;
  // The indicators as last reported: read once, then kept up to date from
  // the server's change events, so a check costs no round trip.
  int xkb_event_base = -1;
  unsigned indicators = 0;
};
thread_local thread_display state_display;  // each asking thread's own; see shared_state.h

int indicator_bit(Display* display, const char* name) {
  int index = -1;
  if (!XkbGetNamedIndicator(display, XInternAtom(display, name, False), &index, nullptr, nullptr, nullptr)) return -1;
  return index;
}

Display* own_display() {
  if (state_display.display == nullptr && !state_display.failed) {
    Display* display = open_x_display();
    state_display.display = display;
    state_display.failed = display == nullptr;
    if (display != nullptr) {
      state_display.caps_bit = indicator_bit(display, "Caps Lock");
      state_display.num_bit = indicator_bit(display, "Num Lock");
      state_display.scroll_bit = indicator_bit(display, "Scroll Lock");
      int opcode = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
      if (XkbQueryExtension(display, &opcode, &state_display.xkb_event_base, &error_base, &major, &minor)) {
        XkbSelectEvents(display, XkbUseCoreKbd, XkbIndicatorStateNotifyMask, XkbIndicatorStateNotifyMask);
      }
      XkbGetIndicatorState(display, XkbUseCoreKbd, &state_display.indicators);
    }
  }
  return state_display.display;
}

bool bit_on(unsigned indicators, int bit) { return bit >= 0 && (indicators >> bit & 1u) != 0; }

}  // namespace

bool read_lock_states(lock_key_state* state) {
  *state = lock_key_state{};
  Display* display = own_display();
  if (display == nullptr) return false;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != state_display.xkb_event_base) continue;
    const XkbEvent& xkb = reinterpret_cast<const XkbEvent&>(event);
    if (xkb.any.xkb_type == XkbIndicatorStateNotify) state_display.indicators = xkb.indicators.state;
  }
  const unsigned indicators = state_display.indicators;
  state->caps_lock = bit_on(indicators, state_display.caps_bit);
  state->num_lock = bit_on(indicators, state_display.num_bit);
  state->scroll_lock = bit_on(indicators, state_display.scroll_bit);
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
