// Lock and modifier states from the X server (Xkb indicators and the key
// map), and the Pause and Break keys, which freeglut does not report, read
// on a second connection to the program's window.
#include "runtime/platform/keyboard_state.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "runtime/platform/x_connection.h"

namespace {
constexpr int KEYMAP_BITS_PER_BYTE = 8;
constexpr int KEYCODE_LIMIT = 256;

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
thread_local thread_display state_display;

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

bool key_down(Display* display, const char keys[32], KeySym keysym) {
  const KeyCode code = XKeysymToKeycode(display, keysym);
  if (code == 0) return false;
  return (keys[code / KEYMAP_BITS_PER_BYTE] >> (code % KEYMAP_BITS_PER_BYTE) & 1) != 0;
}

Display* pause_display = nullptr;        // window thread only
unsigned long watched_pause_window = 0;  // window thread only
uint32_t pressed_pause_code[KEYCODE_LIMIT];  // code sent for each key's press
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
  char keys[32] = {};
  XQueryKeymap(display, keys);
  state->scroll_lock_key_down = key_down(display, keys, XK_Scroll_Lock);
  state->left_shift = key_down(display, keys, XK_Shift_L);
  state->right_shift = key_down(display, keys, XK_Shift_R);
  state->left_ctrl = key_down(display, keys, XK_Control_L);
  state->right_ctrl = key_down(display, keys, XK_Control_R);
  state->left_alt = key_down(display, keys, XK_Alt_L);
  state->right_alt = key_down(display, keys, XK_Alt_R);
  return true;
}

void watch_pause_keys(unsigned long window) {
  if (pause_display == nullptr) pause_display = open_x_display();
  if (pause_display == nullptr || window == 0) return;
  watched_pause_window = window;
  // Key events go to every client that selects them on the window; so does
  // its destruction, which freeglut does not act on.
  XSelectInput(pause_display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
  XFlush(pause_display);
}

void poll_pause_keys() {
  if (pause_display == nullptr) return;
  while (XPending(pause_display) > 0) {
    XEvent event;
    XNextEvent(pause_display, &event);
    if (event.type == DestroyNotify && event.xdestroywindow.window == watched_pause_window) x_window_destroyed();
    if (event.type != KeyPress && event.type != KeyRelease) continue;
    const unsigned keycode = event.xkey.keycode % KEYCODE_LIMIT;
    const KeySym keysym = XkbKeycodeToKeysym(pause_display, static_cast<KeyCode>(keycode), 0, 0);
    const KeySym shifted = XkbKeycodeToKeysym(pause_display, static_cast<KeyCode>(keycode), 0, 1);
    const bool pause_key = keysym == XK_Pause || keysym == XK_Break || shifted == XK_Break;
    if (!pause_key) continue;
    if (event.type == KeyPress) {
      // Ctrl+Pause is Break; the release goes out under the code of the press.
      const bool is_break = keysym == XK_Break || (event.xkey.state & ControlMask) != 0;
      pressed_pause_code[keycode] = is_break ? KEY_BREAK : KEY_PAUSE;
      window_key_hook(pressed_pause_code[keycode], 1);
    } else {
      const uint32_t code = pressed_pause_code[keycode] != 0 ? pressed_pause_code[keycode] : KEY_PAUSE;
      window_key_hook(code, -1);
    }
  }
}
